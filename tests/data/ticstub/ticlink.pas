//PROFILE-NO
unit Ticlink;
{ Test stand-in of the measurement unit: the routines that instrumented sources call, with
  counters instead of measurements, so that instrumented test projects compile and run. }

{$mode objfpc}{$H+}

interface

uses
  Dialogs;

procedure TicStop;
procedure TicEnter(Instance: Pointer; NumberAndStamp: LongWord);
procedure TicExit(Number: LongInt);

procedure ProcessMessages;
procedure HandleMessage;
function AMessageBox(Text, Caption: PChar; Flags: LongInt = 0): Integer;
function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): Integer;
function MessageDlgPos(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer): Integer;
function MessageDlgPosHelp(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer; const HelpFileName: string): Integer;

var
  EnterCount: LongInt = 0;
  ExitCount: LongInt = 0;
  Depth: LongInt = 0;

implementation

uses
  Forms;

procedure TicStop;
begin
end;

procedure TicEnter(Instance: Pointer; NumberAndStamp: LongWord);
begin
  Inc(EnterCount);
  Inc(Depth);
end;

procedure TicExit(Number: LongInt);
begin
  Inc(ExitCount);
  Dec(Depth);
end;

procedure ProcessMessages;
begin
  Application.ProcessMessages;
end;

procedure HandleMessage;
begin
  Application.HandleMessage;
end;

function AMessageBox(Text, Caption: PChar; Flags: LongInt): Integer;
begin
  Result := Application.MessageBox(Text, Caption, Flags);
end;

function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): Integer;
begin
  Result := Dialogs.MessageDlg(Msg, DlgType, Buttons, HelpCtx);
end;

function MessageDlgPos(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer): Integer;
begin
  Result := Dialogs.MessageDlgPos(Msg, DlgType, Buttons, HelpCtx, X, Y);
end;

function MessageDlgPosHelp(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer; const HelpFileName: string): Integer;
begin
  Result := Dialogs.MessageDlgPosHelp(Msg, DlgType, Buttons, HelpCtx, X, Y, HelpFileName);
end;

finalization
  if EnterCount <> ExitCount then
  begin
    WriteLn('Ticlink stand-in: ', EnterCount, ' entries, ', ExitCount, ' exits');
    Flush(Output);
    Halt(3);
  end;
end.
