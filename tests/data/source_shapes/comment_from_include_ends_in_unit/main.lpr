program main;
{$mode objfpc}
uses ucase;
begin
  Run;
end.
