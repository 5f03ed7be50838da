unit ubef; (* before
  the interface *) interface
procedure Run;
implementation
procedure Run;
begin
  Writeln('run');
end;
end.
