program main;
{$mode objfpc}
procedure B; forward; procedure C; begin
  B;
end;
procedure B;
begin
  Writeln('b');
end;
procedure Run;
begin
  C;
end;
begin
  Run;
end.
