unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
  procedure Mid;
    procedure Inner;
    begin
      Writeln('inner');
    end; begin Inner; end; begin
  Mid;
end;
end.
