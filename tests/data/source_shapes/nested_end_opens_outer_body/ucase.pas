unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
  procedure Inner;
  begin
    Writeln('inner');
  end; begin
  Inner;
  Writeln('outer');
end;
end.
