{$mode objfpc}
program bare;

procedure Hello;
begin
  Writeln('hello');
end;

begin
  Hello;
end.
