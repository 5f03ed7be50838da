program main;
{$mode objfpc}
procedure Run;
  procedure B; forward; procedure C; begin B; end;
  procedure B; begin Writeln('b'); end;
begin
  C;
end;
begin
  Run;
end.
