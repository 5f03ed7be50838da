unit ucase;
{$mode objfpc}{$H+}
interface
uses SysUtils;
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
