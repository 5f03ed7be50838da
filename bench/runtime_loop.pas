program loops;
{ A hot loop inside a measured routine against the same loop unmeasured, for the measurement
  benchmark. MLoop is a measured leaf of N steps of a loop; ULoop is the same code left out of
  measurement, and MEmpty a measured routine with no work, whose cost per call is what the
  measurement adds to any call. The profiled build keeps a measured routine's loop counter and
  locals in memory around its try block, so its loop can run slower than the same loop
  unmeasured. Prints "percall NAME CYCLES" for leaves of 512 and 4,096 steps: the best of many
  short rounds, each well within a time slice, so that a round the scheduler cut into is not
  the one that counts on a busy machine. }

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

procedure ULoop(N: LongInt);
var
  I: LongInt;
begin
  for I := 1 to N do
    Sink := Sink * 3 + 1;
end;
//PROFILE-YES

procedure MLoop(N: LongInt);
var
  I: LongInt;
begin
  for I := 1 to N do
    Sink := Sink * 3 + 1;
end;

procedure MEmpty;
begin
end;

//PROFILE-NO
{ Cycles per call of Calls calls, best of 20 rounds: of MLoop(Steps) when Measured, of
  ULoop(Steps) otherwise, of MEmpty for no steps. }
function PerCall(Measured: Boolean; Steps, Calls: LongInt): Double;
var
  I, R: LongInt;
  T: QWord;
  Best: Double;
begin
  Best := 1e30;
  for R := 1 to 20 do
  begin
    T := Cycles;
    for I := 1 to Calls do
      if Steps = 0 then
        MEmpty
      else if Measured then
        MLoop(Steps)
      else
        ULoop(Steps);
    T := Cycles - T;
    if T / Calls < Best then
      Best := T / Calls;
  end;
  Result := Best;
end;
//PROFILE-YES

begin
  WriteLn('percall MEmpty ', PerCall(True, 0, 4000):0:1);
  WriteLn('percall U512 ', PerCall(False, 512, 2000):0:1);
  WriteLn('percall M512 ', PerCall(True, 512, 2000):0:1);
  WriteLn('percall U4096 ', PerCall(False, 4096, 250):0:1);
  WriteLn('percall M4096 ', PerCall(True, 4096, 250):0:1);
  WriteLn('sink ', Sink);
end.
