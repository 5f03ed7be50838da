unit ShAsm;
{ Initialization and finalization parts whose first statement is an asm block. }

{$mode objfpc}{$H+}

interface

var
  AsmLog: Integer;

implementation

initialization
  asm
    nop
  end;
  AsmLog := 7;
finalization
  asm nop
  end;
  AsmLog := 0;
end.
