unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
  procedure B; forward; procedure C; begin B; end;
  procedure B; begin Writeln('b'); end;
begin
  C;
end;
end.
