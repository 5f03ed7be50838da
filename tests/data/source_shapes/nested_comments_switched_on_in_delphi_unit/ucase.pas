unit ucase;
{$mode delphi}
{$modeswitch nestedcomments}
interface
uses SysUtils (* needs (* the RTL *), it's always there *);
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
