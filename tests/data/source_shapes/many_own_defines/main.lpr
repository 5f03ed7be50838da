program main;
{$mode objfpc}
uses udefs;
begin
  Run;
end.
