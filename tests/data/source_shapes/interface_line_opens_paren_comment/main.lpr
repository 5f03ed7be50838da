program main;
uses ucom;
begin
  Run;
end.
