program demo;
{ A small console program to try the profiler on. Every routine is called a fixed number
  of times (see EXPECTED.txt), so a measured run can be checked exactly. }

{$mode objfpc}{$H+}

uses
  Numbers, Shapes;

const
  Rounds = 3;

procedure Report(const Title: string; Value: Int64);
begin
  WriteLn(Title, ': ', Value);
end;

procedure ShowShapes;
var
  List: array[0..4] of TShape;
  I: Integer;
begin
  List[0] := TSquare.Create(2);
  List[1] := TCircle.Create(1);
  List[2] := TSquare.Create(3);
  List[3] := TCircle.Create(2);
  List[4] := TSquare.Create(4);
  for I := Low(List) to High(List) do
    WriteLn(List[I].Describe);
  for I := Low(List) to High(List) do
    List[I].Free;
end;

var
  I: Integer;
begin
  Report('10!', Factorial(10));
  for I := 1 to Rounds do
    Report('SumTo', SumTo(I * 10));
  Report('SumTo 5..9', SumTo(5, 9));
  Report('SumTo 1..4', SumTo(1, 4));
  Report('DigitSum', DigitSum(12345));
  Report('Squares', SumOfSquares(4));
  WriteLn('Compiled by ', CompilerName);
  ShowShapes;
  WriteLn('Shapes made: ', ShapesMade);
end.
