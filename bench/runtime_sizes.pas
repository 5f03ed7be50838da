program sizes;
{ Routines of known cost for the accuracy table of the measurement benchmark and its test: each
  Mk runs a dependent chain of multiply-adds, each Ck a chain of its own and four calls of the
  measured leaf Leaf. The same code is timed unmeasured in the same run (its copies are excluded
  from instrumentation), and the true self cost per call printed beside the routine's name as
  "true NAME CYCLES", so that a script can set it against the reported self time. }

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

procedure P1; begin Sink := Chain(Sink, 1); end;
procedure P2; begin Sink := Chain(Sink, 3); end;
procedure P3; begin Sink := Chain(Sink, 6); end;
procedure P4; begin Sink := Chain(Sink, 20); end;
procedure P5; begin Sink := Chain(Sink, 80); end;
procedure P6; begin Sink := Chain(Sink, 155); end;
procedure P7; begin Sink := Chain(Sink, 330); end;
procedure P8; begin Sink := Chain(Sink, 1250); end;

procedure PLeaf; begin Sink := Chain(Sink, 2); end;
procedure PC1; begin Sink := Chain(Sink, 6); PLeaf; PLeaf; PLeaf; PLeaf; end;
procedure PC2; begin Sink := Chain(Sink, 80); PLeaf; PLeaf; PLeaf; PLeaf; end;
procedure PC3; begin Sink := Chain(Sink, 330); PLeaf; PLeaf; PLeaf; PLeaf; end;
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

procedure Leaf;
begin
  Sink := Chain(Sink, 2);
end;

procedure C1;
begin
  Sink := Chain(Sink, 6);
  Leaf; Leaf; Leaf; Leaf;
end;

procedure C2;
begin
  Sink := Chain(Sink, 80);
  Leaf; Leaf; Leaf; Leaf;
end;

procedure C3;
begin
  Sink := Chain(Sink, 330);
  Leaf; Leaf; Leaf; Leaf;
end;

type
  TProc = procedure;

//PROFILE-NO
{ The cycles per call of Calls calls, best of a few rounds. }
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

procedure Report(const Name: string; P, Measured: TProc; Less: Double);
var
  I: LongInt;
begin
  WriteLn('true ', Name, ' ', PerCall(P) - Less:0:1);
  for I := 1 to Calls do
    Measured;
end;
//PROFILE-YES

var
  LeafCost: Double;
begin
  Report('M1', @P1, @M1, 0);
  Report('M2', @P2, @M2, 0);
  Report('M3', @P3, @M3, 0);
  Report('M4', @P4, @M4, 0);
  Report('M5', @P5, @M5, 0);
  Report('M6', @P6, @M6, 0);
  Report('M7', @P7, @M7, 0);
  Report('M8', @P8, @M8, 0);
  { A caller's own cost: its copy's cost less that of its four calls. }
  LeafCost := PerCall(@PLeaf);
  WriteLn('true Leaf ', LeafCost:0:1);
  Report('C1', @PC1, @C1, 4 * LeafCost);
  Report('C2', @PC2, @C2, 4 * LeafCost);
  Report('C3', @PC3, @C3, 4 * LeafCost);
end.
