unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
begin
  Writeln('a'); {$IFDEF PROFILE} {$O-} {$ENDIF } Writeln('b');
end;
end.
