program loops;
{ A hot loop inside a measured routine against the same loop unmeasured, for the measurement
  benchmark. M512 and M4096 are measured leaves of 512 and 4,096 steps of a loop; U512 and U4096
  are the same code left out of measurement, and MEmpty a measured routine with no work, whose
  cost per call is what the measurement adds to any call. The profiled build keeps a measured
  routine's loop counter and locals in memory around its try block, so its loop can run slower
  than the same loop unmeasured. Prints "percall NAME CYCLES" for each: the best of many short
  rounds, each well within a time slice, so that a round the scheduler cut into is not the one
  that counts on a busy machine. }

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

procedure U512;
var
  I: LongInt;
begin
  for I := 1 to 512 do
    Sink := Sink * 3 + 1;
end;

procedure U4096;
var
  I: LongInt;
begin
  for I := 1 to 4096 do
    Sink := Sink * 3 + 1;
end;
//PROFILE-YES

procedure M512;
var
  I: LongInt;
begin
  for I := 1 to 512 do
    Sink := Sink * 3 + 1;
end;

procedure M4096;
var
  I: LongInt;
begin
  for I := 1 to 4096 do
    Sink := Sink * 3 + 1;
end;

procedure MEmpty;
begin
end;

type
  TProc = procedure;

//PROFILE-NO
{ The cycles per call of N calls, best of 20 rounds. }
function PerCall(P: TProc; N: LongInt): Double;
var
  I, R: LongInt;
  T: QWord;
  Best: Double;
begin
  Best := 1e30;
  for R := 1 to 20 do
  begin
    T := Cycles;
    for I := 1 to N do
      P;
    T := Cycles - T;
    if T / N < Best then
      Best := T / N;
  end;
  Result := Best;
end;
//PROFILE-YES

begin
  WriteLn('percall MEmpty ', PerCall(@MEmpty, 4000):0:1);
  WriteLn('percall U512 ', PerCall(@U512, 2000):0:1);
  WriteLn('percall M512 ', PerCall(@M512, 2000):0:1);
  WriteLn('percall U4096 ', PerCall(@U4096, 250):0:1);
  WriteLn('percall M4096 ', PerCall(@M4096, 250):0:1);
  WriteLn('sink ', Sink);
end.
