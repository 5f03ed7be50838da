unit uimp; interface procedure Run;
implementation { the routines,
  one of them }
procedure Run;
begin
  Writeln('run');
end;
end.
