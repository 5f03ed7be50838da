program main;
uses uimp;
begin
  Run;
end.
