program main;
{$mode objfpc}
procedure Run;
  function F: Integer;
  begin
    Result := 1;
  end;begin
  Writeln(F);
end;
begin
  Run;
end.
