program usesplace;
{$mode objfpc}
uses ud, un, ug, ui, uc;
begin
  UdProc;
  UnProc;
  Writeln(specialize TBox<Integer>.Twice(21));
  Writeln(specialize TCell<Integer>.Twice(4));
  Writeln(UcMax(5, 6));
end.
