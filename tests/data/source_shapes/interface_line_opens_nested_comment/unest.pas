unit unest;
{$mode objfpc}
interface { nested { comments } run on
  in this mode }
procedure Run;
implementation
procedure Run;
begin
  Writeln('run');
end;
end.
