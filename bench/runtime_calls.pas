program calls;
{ Call-heavy program for the measurement benchmark: a recursive routine and small routines
  called in a loop. The bench script copies it to calls.lpr and builds it plain, instrumented
  and for gprof. It prints the cycles its measured part took, read from the time-stamp counter
  around it, so that the start and end of the process are timed apart. }

{$mode objfpc}

uses
  SysUtils;

//PROFILE-NO
{$asmmode intel}
function Cycles: QWord; assembler; nostackframe;
asm
  rdtsc
  shl rdx, 32
  or rax, rdx
end;
//PROFILE-YES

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
  T0, T1: QWord;
begin
  T0 := Cycles;
  S := Fib(30);
  for I := 1 to 3000000 do
    S := S xor Mix(I);
  T1 := Cycles;
  WriteLn('cycles ', T1 - T0, ' ', S);
end.
