program shares;
{ Shares of the run for the measurement benchmark: leaves of known cost (8 to 4,096 steps of a
  dependent chain), a caller of four small leaves, and a recursion, called from the main block
  in a fixed mix. Each routine has its own loop, so that a sampling profiler of the plain build
  credits each step to the routine that ran it. It prints the cycles of its measured part, so
  that the routines' self times can be set against what the plain build took. }

{$mode objfpc}

uses
  SysUtils;

var
  Sink: QWord;

//PROFILE-NO
{$asmmode intel}
function Cycles: QWord; assembler; nostackframe;
asm
  rdtsc
  shl rdx, 32
  or rax, rdx
end;
//PROFILE-YES

procedure L8;
var
  I: LongInt;
begin
  for I := 1 to 8 do
    Sink := Sink * 3 + 1;
end;

procedure L64;
var
  I: LongInt;
begin
  for I := 1 to 64 do
    Sink := Sink * 3 + 1;
end;

procedure L512;
var
  I: LongInt;
begin
  for I := 1 to 512 do
    Sink := Sink * 3 + 1;
end;

procedure L4096;
var
  I: LongInt;
begin
  for I := 1 to 4096 do
    Sink := Sink * 3 + 1;
end;

procedure Small;
var
  I: LongInt;
begin
  for I := 1 to 8 do
    Sink := Sink * 5 + 3;
end;

procedure Caller;
var
  I: LongInt;
begin
  for I := 1 to 16 do
    Sink := Sink * 7 + 1;
  Small; Small; Small; Small;
end;

function Fib(N: LongInt): LongInt;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

var
  R, K: LongInt;
  T: QWord;
begin
  T := Cycles;
  for R := 1 to 40000 do
  begin
    for K := 1 to 64 do
      L8;
    for K := 1 to 16 do
      L64;
    L512;
    L512;
    if R mod 4 = 0 then
      L4096;
    for K := 1 to 24 do
      Caller;
    Sink := Sink + QWord(Fib(11));
  end;
  T := Cycles - T;
  WriteLn('cycles ', T, ' ', Sink);
end.
