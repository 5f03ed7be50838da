unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
begin
  Writeln('run');
end; initialization
  Writeln('init');
end.
