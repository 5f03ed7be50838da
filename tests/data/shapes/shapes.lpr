program shapes;
{ Test project for bodies and parts of unusual shapes: instrumented, it compiles with and
  without PROFILE and prints what the plain build prints. }

{$mode objfpc}{$H+}

uses
  ShEnd, ShAsm;

begin
  WriteLn(EndValue(2));
  WriteLn(AsmLog);
  WriteLn('done');
end.
