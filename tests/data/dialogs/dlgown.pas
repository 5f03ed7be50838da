unit dlgown;
{ Dialog routines of its own, overloading the name with other argument lists: its calls must
  stay with them. }

{$mode objfpc}{$H+}

interface

uses
  SysUtils, System.UITypes;

function MessageDlg(const Fmt: string; const Args: array of const; DlgType: TMsgDlgType;
  Buttons: TMsgDlgButtons; HelpCtx: LongInt): Integer; overload;
function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons): Integer; overload;
procedure Ask;

implementation

function MessageDlg(const Fmt: string; const Args: array of const; DlgType: TMsgDlgType;
  Buttons: TMsgDlgButtons; HelpCtx: LongInt): Integer;
begin
  WriteLn('own: ', Format(Fmt, Args));
  Result := 6;
end;

function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons): Integer;
begin
  WriteLn('own3: ', Msg);
  Result := 7;
end;

procedure Ask;
begin
  WriteLn(MessageDlg('%d files', [3], mtConfirmation, [mbYes, mbNo], 0));
  WriteLn(MessageDlg('three', mtError, [mbOK]));
end;

end.
