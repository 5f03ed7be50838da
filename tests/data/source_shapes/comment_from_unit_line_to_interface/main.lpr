program main;
uses ubef;
begin
  Run;
end.
