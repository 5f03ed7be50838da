//PROFILE-NO
{ Measurement unit of a profiled program. The lines that instrumentation inserts call TicStop,
  TicEnter and TicExit; redirected message-loop and dialog calls come here too, so that the time
  spent waiting in them is booked on procedure number 1 and not on the routine that called them.
  The work is done by the measurement library, a C library loaded beside the program. }
unit Ticlink;

{$mode objfpc}{$H+}{$inline on}

interface

uses
  System.UITypes;

const
{$IFDEF CPU64}
  TicMeterLib = 'ticmeter64';
{$ELSE}
  TicMeterLib = 'ticmeter';
{$ENDIF}

{ Inserted at the start of every measured body, before its try. It does nothing: inlined, it
  leaves no call in the body, and a program of many routines, each run from a cold cache, pays
  for every call there that the calibration does not see. }
procedure TicStop; inline;
{ Entry: the procedure number in the low 16 bits, the instrumentation stamp in the high 16. }
procedure TicEnter(Self: Pointer; Entry: LongWord); cdecl; external TicMeterLib name 'TicEnter';
procedure TicExit(Proc: LongWord); cdecl; external TicMeterLib name 'TicExit';

{ Measurement on and off while the program runs (AUTOSTART off, online window). }
procedure TicMeasureOn; cdecl; external TicMeterLib name 'TicMeasureOn';
procedure TicMeasureOff; cdecl; external TicMeterLib name 'TicMeasureOff';
function TicMeasuring: LongInt; cdecl; external TicMeterLib name 'TicMeasuring';
{ The online window opened: the run's results carry the online markers. }
procedure TicLiveRun; cdecl; external TicMeterLib name 'TicLiveRun';
{ Writes the result files now; the unit's finalization calls it, later calls do nothing. }
procedure TicFinish; cdecl; external TicMeterLib name 'TicFinish';

{ Replacements of the application's message-loop and dialog routines; the dialog routines take
  the argument lists of the LCL's, with or without the LCL, so that every redirected call compiles.
  Without the LCL there is no window to show: the text goes to the error output. }
type
  { Names of their own: the LCL's units name other set types of the same buttons. }
  TTicDlgType = System.UITypes.TMsgDlgType;
  TTicDlgBtn = System.UITypes.TMsgDlgBtn;
  TTicDlgButtons = System.UITypes.TMsgDlgButtons;
  TTicModalResult = System.UITypes.TModalResult;

procedure ProcessMessages;
procedure HandleMessage;
function AMessageBox(Text, Caption: PChar; Flags: LongInt = 0): LongInt;
function MessageDlg(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt): TTicModalResult; overload;
function MessageDlg(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt; DefaultButton: TTicDlgBtn): TTicModalResult; overload;
function MessageDlg(const aCaption, aMsg: string; DlgType: TTicDlgType;
  Buttons: TTicDlgButtons; HelpCtx: LongInt): TTicModalResult; overload;
function MessageDlg(const aCaption, aMsg: string; DlgType: TTicDlgType;
  Buttons: TTicDlgButtons; HelpCtx: LongInt; DefaultButton: TTicDlgBtn): TTicModalResult; overload;
function MessageDlg(const aCaption, aMsg: string; DlgType: TTicDlgType;
  Buttons: TTicDlgButtons; const HelpKeyword: string): TTicModalResult; overload;
function MessageDlgPos(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt; X, Y: Integer): TTicModalResult;
function MessageDlgPosHelp(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt; X, Y: Integer; const HelpFileName: string): TTicModalResult;

implementation

{$IFDEF LCL}
uses
  Forms, Dialogs;
{$ENDIF}

type
  TTicCalibrateRun = procedure(Count, Instrumented: LongInt); cdecl;

procedure TicCalibrate(Run: TTicCalibrateRun); cdecl; external TicMeterLib name 'TicCalibrate';

procedure TicStop;
begin
end;

const
  { Number 1 stands for the message loop; its entries carry no stamp of their own. }
  LoopEntry = LongWord($FFFF0001);
  LoopProc = 1;
  { Number 0 is the calibration routine; it never appears in the results. }
  CalibEntry = LongWord($FFFF0000);
  CalibProc = 0;
  IdOk = 1;

procedure ProcessMessages;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Application.ProcessMessages;
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

procedure HandleMessage;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Application.HandleMessage;
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function AMessageBox(Text, Caption: PChar; Flags: LongInt): LongInt;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Application.MessageBox(Text, Caption, Flags);
{$ELSE}
    { A console program has no message box: the text goes to the error output. }
    WriteLn(StdErr, Caption, ': ', Text);
    Result := IdOk;
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

{$IFNDEF LCL}
{ The answer of the first button offered, as if it had been pressed. }
function ConsoleDialog(const aCaption, aMsg: string; Buttons: TTicDlgButtons): TTicModalResult;
const
  Answers: array[TMsgDlgBtn] of TModalResult = (mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry,
    mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone, mrClose);
var
  B: TMsgDlgBtn;
begin
  if aCaption <> '' then
    WriteLn(StdErr, aCaption, ': ', aMsg)
  else
    WriteLn(StdErr, aMsg);
  for B := Low(TMsgDlgBtn) to High(TMsgDlgBtn) do
    if B in Buttons then
      Exit(Answers[B]);
  Result := mrNone;
end;
{$ENDIF}

function MessageDlg(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlg(aMsg, DlgType, Buttons, HelpCtx);
{$ELSE}
    Result := ConsoleDialog('', aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function MessageDlg(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt; DefaultButton: TTicDlgBtn): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlg(aMsg, DlgType, Buttons, HelpCtx, DefaultButton);
{$ELSE}
    Result := ConsoleDialog('', aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function MessageDlg(const aCaption, aMsg: string; DlgType: TTicDlgType;
  Buttons: TTicDlgButtons; HelpCtx: LongInt): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlg(aCaption, aMsg, DlgType, Buttons, HelpCtx);
{$ELSE}
    Result := ConsoleDialog(aCaption, aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function MessageDlg(const aCaption, aMsg: string; DlgType: TTicDlgType;
  Buttons: TTicDlgButtons; HelpCtx: LongInt; DefaultButton: TTicDlgBtn): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlg(aCaption, aMsg, DlgType, Buttons, HelpCtx, DefaultButton);
{$ELSE}
    Result := ConsoleDialog(aCaption, aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function MessageDlg(const aCaption, aMsg: string; DlgType: TTicDlgType;
  Buttons: TTicDlgButtons; const HelpKeyword: string): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlg(aCaption, aMsg, DlgType, Buttons, HelpKeyword);
{$ELSE}
    Result := ConsoleDialog(aCaption, aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function MessageDlgPos(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt; X, Y: Integer): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlgPos(aMsg, DlgType, Buttons, HelpCtx, X, Y);
{$ELSE}
    Result := ConsoleDialog('', aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

function MessageDlgPosHelp(const aMsg: string; DlgType: TTicDlgType; Buttons: TTicDlgButtons;
  HelpCtx: LongInt; X, Y: Integer; const HelpFileName: string): TTicModalResult;
begin
  TicEnter(nil, LoopEntry);
  try
{$IFDEF LCL}
    Result := Dialogs.MessageDlgPosHelp(aMsg, DlgType, Buttons, HelpCtx, X, Y, HelpFileName);
{$ELSE}
    Result := ConsoleDialog('', aMsg, Buttons);
{$ENDIF}
  finally
    TicExit(LoopProc);
  end;
end;

{ The same shape as an instrumented body, so the library measures what one measured call costs
  here, the try frame included, and subtracts it from every routine. }
procedure CalibEmpty;
begin
  TicStop; Try; TicEnter(nil, CalibEntry);
  finally; TicExit(CalibProc); end;
end;

procedure PlainEmpty;
begin
end;

{ Called from a body with a try frame of its own, as measured routines call each other: a
  call costs a little more there than from a plain loop. }
procedure CalibFour(Instrumented: LongInt);
begin
  Try;
    if Instrumented <> 0 then
    begin
      CalibEmpty; CalibEmpty; CalibEmpty; CalibEmpty;
    end
    else
    begin
      PlainEmpty; PlainEmpty; PlainEmpty; PlainEmpty;
    end;
  finally; end;
end;

procedure CalibRun(Count, Instrumented: LongInt); cdecl;
var
  I: LongInt;
begin
  for I := 1 to Count div 4 do
    CalibFour(Instrumented);
  for I := 1 to Count mod 4 do
    if Instrumented <> 0 then
      CalibEmpty
    else
      PlainEmpty;
end;

initialization
  TicCalibrate(@CalibRun);

finalization
  { Also reached through Halt and after an unhandled exception. }
  TicFinish;
end.
