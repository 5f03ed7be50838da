unit condlg;
{ A console program's dialog routine with the argument list of the component library's: its
  calls go to the measurement unit, which answers the same way. }

{$mode objfpc}{$H+}

interface

uses
  System.UITypes;

function MessageDlg(const aMsg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): TModalResult;

implementation

function MessageDlg(const aMsg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): TModalResult;
begin
  WriteLn(StdErr, aMsg);
  if mbOK in Buttons then
    Result := mrOk
  else
    Result := mrNone;
end;

end.
