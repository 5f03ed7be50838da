program shapes;
{ Test project for bodies and parts of unusual shapes: instrumented, it compiles with and
  without PROFILE and prints what the plain build prints. }

{$mode objfpc}{$H+}

uses
  ShEnd, ShAsm, ShLine, ShSplit, ShTp, ShDef, ShDefOne;

begin
  WriteLn(EndValue(2));
  WriteLn(AsmLog);
  Nothing;
  Pump;
  WriteLn(Outer(3));
  WriteLn(Tight(9));
  WriteLn(TpValue(1));
  WriteLn(DefValue(1));
  WriteLn(OneValue);
  WriteLn('done');
end.
