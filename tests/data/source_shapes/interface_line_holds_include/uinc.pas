unit uinc;
interface {$I decl.inc}
implementation
procedure Run;
begin
  Writeln('run');
end;
end.
