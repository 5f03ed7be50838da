unit Numbers;
{ Plain routines: recursion, a nested routine, an overload pair, an include file and one
  routine that is never called. }

{$mode objfpc}{$H+}

interface

function Factorial(N: Integer): Int64;
function SumTo(N: Integer): Integer; overload;
function SumTo(A, B: Integer): Integer; overload;
function DigitSum(N: Integer): Integer;
function SumOfSquares(N: Integer): Integer;
function CompilerName: string;
function NeverCalled(X: Integer): Integer;

var
  NumbersReady: Boolean;

implementation

{$I squares.inc}

function Factorial(N: Integer): Int64;
begin
  if N <= 1 then
    Result := 1
  else
    Result := N * Factorial(N - 1);
end;

function SumTo(N: Integer): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 1 to N do
    Inc(Result, I);
end;

function SumTo(A, B: Integer): Integer;
begin
  Result := SumTo(B) - SumTo(A - 1);
end;

function DigitSum(N: Integer): Integer;

  function LastDigit(K: Integer): Integer;
  begin
    Result := K mod 10;
  end;

begin
  Result := 0;
  while N > 0 do
  begin
    Inc(Result, LastDigit(N));
    N := N div 10;
  end;
end;

{$IFDEF FPC}
function CompilerName: string;
begin
  Result := 'Free Pascal';
end;
{$ELSE}
function CompilerName: string;
begin
  Result := 'another compiler';
end;
{$ENDIF}

function NeverCalled(X: Integer): Integer;
begin
  Result := X * 2;
end;

initialization
  NumbersReady := True;

finalization
  NumbersReady := False;

end.
