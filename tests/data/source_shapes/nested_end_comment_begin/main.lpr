program main;
{$mode objfpc}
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
begin
  Run;
end.
