unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run2;
  procedure Inner2;
  begin
    Writeln('end; begin');
  end; (* inner2 *) begin
  Inner2;
end;
procedure Run;
  procedure Inner;
  begin
    Writeln('inner');
  end; { inner } begin
  Inner;
  Run2;
end;
end.
