unit ucase;
{$mode delphi}
{$modeswitch nestedcomments}
interface
uses SysUtils (* needs (* the RTL *), it's always there *);
procedure Run;
implementation
procedure Run;
begin
  Writeln(IntToStr(1));
end;
end.
