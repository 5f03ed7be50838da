{$mode objfpc}
program other;

procedure Nope;
begin
end;

begin
  Nope;
end.
