program main;
uses uinc;
begin
  Run;
end.
