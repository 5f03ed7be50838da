unit ucase; {$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
begin
  Writeln('run');
end;
end.
