unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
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
end.
