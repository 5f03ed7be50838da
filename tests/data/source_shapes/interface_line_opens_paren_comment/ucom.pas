unit ucom;
interface (* the one routine
  of this unit *)
procedure Run;
implementation
procedure Run;
begin
  Writeln('run');
end;
end.
