program main;
uses ucond;
begin
  Run;
end.
