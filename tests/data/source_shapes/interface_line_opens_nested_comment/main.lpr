program main;
uses unest;
begin
  Run;
end.
