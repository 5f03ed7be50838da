unit ucase;
{$mode objfpc}
interface
{$I opts.inc}
  that's all } uses SysUtils;
procedure Run;
implementation
procedure Run;
begin
  Writeln(IntToStr(1));
end;
end.
