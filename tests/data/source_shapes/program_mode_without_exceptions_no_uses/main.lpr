program main;
{$mode fpc}
procedure Run;
begin
  Writeln('run');
end;
begin
  Run;
end.
