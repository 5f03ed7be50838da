program main;
{$mode objfpc}
uses ugen;
type TIntBox = specialize TBox<Integer>;
var b: TIntBox;
begin
  b := TIntBox.Create;
  b.Show;
  b.Free;
end.
