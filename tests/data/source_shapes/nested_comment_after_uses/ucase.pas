unit ucase;
{$mode objfpc}
interface
uses SysUtils { needs {$H+}, it's on by default };
procedure Run;
implementation
procedure Run;
begin
  Writeln(IntToStr(1));
end;
end.
