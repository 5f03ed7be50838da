program main; { a program
  without a uses clause }
procedure Run;
begin
  Writeln('run');
end;
begin
  Run;
end.
