program sizes;
{ Routines of known cost for the accuracy table of the measurement benchmark: each Mk runs a
  dependent chain of multiply-adds; the same chain is timed unmeasured in the same run (its
  copy is excluded from instrumentation), and the true cost per call printed
  beside the routine's number, so that the script can set it against the reported Av. RT. }

{$mode objfpc}

uses
  SysUtils;

const
  Calls = 100000;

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

function Chain(X: QWord; N: LongInt): QWord;
var
  I: LongInt;
begin
  for I := 1 to N do
    X := X * 3 + 1;
  Result := X;
end;

procedure P1;
begin
  Sink := Chain(Sink, 1);
end;

procedure P2;
begin
  Sink := Chain(Sink, 3);
end;

procedure P3;
begin
  Sink := Chain(Sink, 6);
end;

procedure P4;
begin
  Sink := Chain(Sink, 20);
end;

procedure P5;
begin
  Sink := Chain(Sink, 80);
end;

procedure P6;
begin
  Sink := Chain(Sink, 155);
end;

procedure P7;
begin
  Sink := Chain(Sink, 330);
end;

procedure P8;
begin
  Sink := Chain(Sink, 1250);
end;
//PROFILE-YES

procedure M1;
begin
  Sink := Chain(Sink, 1);
end;

procedure M2;
begin
  Sink := Chain(Sink, 3);
end;

procedure M3;
begin
  Sink := Chain(Sink, 6);
end;

procedure M4;
begin
  Sink := Chain(Sink, 20);
end;

procedure M5;
begin
  Sink := Chain(Sink, 80);
end;

procedure M6;
begin
  Sink := Chain(Sink, 155);
end;

procedure M7;
begin
  Sink := Chain(Sink, 330);
end;

procedure M8;
begin
  Sink := Chain(Sink, 1250);
end;

type
  TProc = procedure;

//PROFILE-NO
{ The cycles per call of Calls calls, best of a few rounds, less the empty loop. }
function PerCall(P: TProc): Double;
var
  I, R: LongInt;
  T: QWord;
  Best: Double;
begin
  Best := 1e30;
  for R := 1 to 5 do
  begin
    T := Cycles;
    for I := 1 to Calls do
      P;
    T := Cycles - T;
    if T / Calls < Best then
      Best := T / Calls;
  end;
  Result := Best;
end;
//PROFILE-YES

var
  I: LongInt;
begin
  WriteLn('true 1 ', PerCall(@P1):0:1);
  for I := 1 to Calls do
    M1;
  WriteLn('true 2 ', PerCall(@P2):0:1);
  for I := 1 to Calls do
    M2;
  WriteLn('true 3 ', PerCall(@P3):0:1);
  for I := 1 to Calls do
    M3;
  WriteLn('true 4 ', PerCall(@P4):0:1);
  for I := 1 to Calls do
    M4;
  WriteLn('true 5 ', PerCall(@P5):0:1);
  for I := 1 to Calls do
    M5;
  WriteLn('true 6 ', PerCall(@P6):0:1);
  for I := 1 to Calls do
    M6;
  WriteLn('true 7 ', PerCall(@P7):0:1);
  for I := 1 to Calls do
    M7;
  WriteLn('true 8 ', PerCall(@P8):0:1);
  for I := 1 to Calls do
    M8;
end.
