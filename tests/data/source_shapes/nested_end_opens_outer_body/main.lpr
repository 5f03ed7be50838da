program main;
{$mode objfpc}
procedure Run;
  procedure Inner;
  begin
    Writeln('inner');
  end; begin
  Inner;
  Writeln('outer');
end;
begin
  Run;
end.
