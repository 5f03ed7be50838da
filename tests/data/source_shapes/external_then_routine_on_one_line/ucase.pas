unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
function getpid: LongInt; cdecl; external 'c' name 'getpid'; procedure C; begin
  Writeln(getpid > 0);
end;
procedure Run;
begin
  C;
end;
end.
