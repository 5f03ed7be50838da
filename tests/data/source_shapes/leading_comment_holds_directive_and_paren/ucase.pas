{ Build notes:
  {$IFDEF PROFILE} turns the measuring on;
  a (* comment of the other kind is only text here.
}
{$mode objfpc}
unit ucase;
interface
uses
  SysUtils;
procedure Run;
implementation
procedure Run;
begin
  Writeln(IntToStr(1));
end;
end.
