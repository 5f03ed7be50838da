unit ucond;
interface {$IFDEF TRACE}
procedure Trace;
{$ENDIF}
procedure Run;
implementation
procedure Run;
begin
  Writeln('run');
end;
end.
