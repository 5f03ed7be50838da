program slowleaf;
{ A routine cheap on most calls and slow on a few: Driver calls Leaf(2) 200,000 times, and every
  20,000th call is Leaf(2000000). Nearly all of the run is Leaf's. }

{$mode objfpc}

uses
  SysUtils;

var
  Sink: QWord;

procedure Leaf(N: LongInt);
var
  I: LongInt;
begin
  for I := 1 to N do
    Sink := Sink * 3 + 1;
end;

procedure Driver;
var
  I: LongInt;
begin
  for I := 1 to 200000 do
    if I mod 20000 = 0 then
      Leaf(2000000)
    else
      Leaf(2);
end;

begin
  Driver;
  WriteLn(Sink);
end.
