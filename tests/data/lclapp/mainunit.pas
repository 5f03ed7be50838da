unit mainunit;

{$mode objfpc}{$H+}

interface

uses
  Classes, SysUtils, Forms, Controls, StdCtrls, ExtCtrls, Dialogs;

type
  TMainForm = class(TForm)
    CountBut: TButton;
    SecondBut: TButton;
    AskBut: TButton;
    BusyBut: TButton;
    QuitBut: TButton;
    CountLab: TLabel;
    Timer1: TTimer;
    procedure CountButClick(Sender: TObject);
    procedure SecondButClick(Sender: TObject);
    procedure AskButClick(Sender: TObject);
    procedure BusyButClick(Sender: TObject);
    procedure QuitButClick(Sender: TObject);
    procedure Timer1Timer(Sender: TObject);
    procedure FormClose(Sender: TObject; var CloseAction: TCloseAction);
  private
    Answer: Integer;
    Busy: Integer;
  public
    Clicks: Integer;
    Ticks: Integer;
  end;

var
  MainForm: TMainForm;

implementation

uses
  secondunit;

{$R *.lfm}

procedure TMainForm.CountButClick(Sender: TObject);
begin
  Inc(Clicks);
  CountLab.Caption := IntToStr(Clicks);
  CountBut.Caption := 'Count ' + IntToStr(Clicks);
end;

procedure TMainForm.SecondButClick(Sender: TObject);
begin
  SecondForm.Show;
end;

procedure TMainForm.AskButClick(Sender: TObject);
begin
  Answer := MessageDlg('Ask', 'Go on?', mtConfirmation, [mbOK], 0);
end;

procedure TMainForm.BusyButClick(Sender: TObject);
var
  I: Integer;
begin
  for I := 1 to 20 do
  begin
    Application.ProcessMessages;
    Inc(Busy);
  end;
  BusyBut.Caption := 'Busy ' + IntToStr(Busy);
end;

procedure TMainForm.QuitButClick(Sender: TObject);
begin
  Close;
end;

procedure TMainForm.Timer1Timer(Sender: TObject);
begin
  Inc(Ticks);
  if Ticks >= 3 then
    Timer1.Enabled := False;
end;

procedure TMainForm.FormClose(Sender: TObject; var CloseAction: TCloseAction);
var
  F: TextFile;
begin
  AssignFile(F, ChangeFileExt(Application.ExeName, '.events'));
  Rewrite(F);
  WriteLn(F, 'clicks=', Clicks, ' ticks=', Ticks, ' answer=', Answer, ' busy=', Busy,
    ' second=', SecondForm.Shown, ' closed=', SecondForm.Closed);
  CloseFile(F);
end;

end.
