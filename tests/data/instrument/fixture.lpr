program fixture;
{ Test project for instrumentation: every construct the instrumenter rewrites, in code that
  compiles with and without PROFILE and runs to a known end. }

{$mode objfpc}{$H+}

uses
  Forms, Dialogs,
  Bodies, NoUses, Parts1, Parts2, Parts3, Parts4, Boxes;

type
  TIntBox = specialize TBox<Integer>;

procedure Pump; begin
  Application.ProcessMessages; // let the queue run
  Application.HandleMessage;
end;

procedure Ask;
var
  R: Integer;
begin
  R := MessageDlg('Sure?', mtConfirmation, [mbYes, mbNo], 0);
  if R = 1 then R := MessageDlgPos('Pos', mtWarning, [mbOK], 0, 10, 20) { placed };
  R := R + MessageDlgPosHelp('Help', mtError, [mbOK], 0, 1, 2, 'x.chm');
  R := R + Application.MessageBox('Text', 'Caption', 0);
  WriteLn('ask ', R); // 3
end;

function Twice(X: Integer): Integer; begin Result := 2 * X;
end;

procedure UseBox;
var
  B: TIntBox;
begin
  B := TIntBox.Create;
  B.Put(5);
  WriteLn('box ', B.Get);
  B.Free;
end;

begin
  Application.Initialize;
  Pump;
  Ask;
  WriteLn(Twice(21));
  RunBodies;
  UseBox;
  WriteLn(NoUsesValue);
  Application.Run;
  WriteLn('done');
end.
