//PROFILE-NO
unit Dialogs;
{ Test stand-in for the dialog routines of the widget library. }

{$mode objfpc}{$H+}

interface

type
  TMsgDlgType = (mtWarning, mtError, mtInformation, mtConfirmation, mtCustom);
  TMsgDlgBtn = (mbYes, mbNo, mbOK, mbCancel);
  TMsgDlgButtons = set of TMsgDlgBtn;

function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): Integer;
function MessageDlgPos(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer): Integer;
function MessageDlgPosHelp(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer; const HelpFileName: string): Integer;

implementation

function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): Integer;
begin
  Result := 1;
end;

function MessageDlgPos(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer): Integer;
begin
  Result := 1;
end;

function MessageDlgPosHelp(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt; X, Y: Integer; const HelpFileName: string): Integer;
begin
  Result := 1;
end;

end.
