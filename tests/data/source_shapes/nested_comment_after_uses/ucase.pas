unit ucase;
{$mode objfpc}
interface
uses SysUtils { needs {$H+}, it's on by default };
procedure Run;
implementation
procedure P;
begin
  Writeln(IntToStr(1));
end;
procedure Run;
begin
  P;
end;
end.
