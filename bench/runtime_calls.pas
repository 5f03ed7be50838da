program calls;
{ Call-heavy program for the measurement benchmark: a recursive routine and small routines
  called in a loop. The bench script copies it to calls.lpr and builds it plain, instrumented
  and for gprof. }

{$mode objfpc}

uses
  SysUtils;

function Fib(N: LongInt): LongInt;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

function Add(A, B: LongInt): LongInt;
begin
  Result := A + B;
end;

function IsOdd(N: LongInt): Boolean;
begin
  Result := (N and 1) <> 0;
end;

function Mix(N: LongInt): LongInt;
begin
  if IsOdd(N) then
    Result := Add(N, 3)
  else
    Result := Add(N, -1);
end;

var
  I, S: LongInt;
begin
  S := Fib(30);
  for I := 1 to 3000000 do
    S := S xor Mix(I);
  WriteLn(S);
end.
