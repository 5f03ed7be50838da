program main;
{$mode objfpc}
function getpid: LongInt; cdecl; external 'c' name 'getpid'; procedure C; begin
  Writeln(getpid > 0);
end;
procedure Run;
begin
  C;
end;
begin
  Run;
end.
