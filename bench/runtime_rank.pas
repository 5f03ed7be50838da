program rank;
{ Ranking for the measurement benchmark: a tiny getter called from a loop wrapper, a small
  recursion, and one real worker, Crunch, whose dependent chain takes about half of the plain
  build's time. Each call of the small routines costs the measured build more than its
  calibration takes off, so they and their callers come out above Crunch. Prints the cycles of
  its measured part, as the other share programs do. }

{$mode objfpc}

uses
  SysUtils;

var
  Sink: QWord;
  Data: array[0..63] of LongInt;

//PROFILE-NO
{$asmmode intel}
function Cycles: QWord; assembler; nostackframe;
asm
  rdtsc
  shl rdx, 32
  or rax, rdx
end;

{ Crunch's chain, unmeasured, so that it is the same code in both builds: in a measured routine
  the compiler keeps the locals of the inserted try block in memory. }
function Chain(X: QWord; N: LongInt): QWord;
var
  I: LongInt;
begin
  for I := 1 to N do
    X := X * 3 + 1;
  Result := X;
end;
//PROFILE-YES

function Get(I: LongInt): LongInt;
begin
  Result := Data[I and 63];
end;

procedure Loop;
var
  I: LongInt;
begin
  for I := 1 to 256 do
    Sink := Sink + QWord(Get(I));
end;

function Fib(N: LongInt): LongInt;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

procedure Crunch;
begin
  Sink := Chain(Sink, 1024);
end;

var
  R, K: LongInt;
  T: QWord;
begin
  for K := 0 to 63 do
    Data[K] := K * 7 + 1;
  T := Cycles;
  for R := 1 to 20000 do
  begin
    Loop;
    Sink := Sink + QWord(Fib(9));
    Crunch;
  end;
  T := Cycles - T;
  WriteLn('cycles ', T, ' ', Sink);
end.
