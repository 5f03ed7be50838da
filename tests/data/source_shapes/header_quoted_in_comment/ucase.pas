unit ucase;
// {$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF } starts an instrumented file
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
(* Instrument writes this before a routine when $O+ is on:
{$IFDEF PROFILE} {$O-} {$ENDIF }
*)
procedure Run;
begin
  Writeln('run');
end;
end.
