program dialogs;

{$mode objfpc}{$H+}

uses
  System.UITypes, condlg, dlgown, dlguse;

procedure Main;
begin
  Ask;
  UseThem;
  WriteLn(condlg.MessageDlg('qualified', mtError, [mbOK], 0));
  WriteLn(Ord(MessageDlg('console', mtInformation, [mbOK], 0) = mrOk));
end;

begin
  Main;
end.
