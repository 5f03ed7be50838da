//PROFILE-NO
{ Online operation: a small window, shown while the application runs, that switches the
  measurement on and off. Without the LCL (console programs) both calls do nothing. }
unit Ticlive;

{$mode objfpc}{$H+}

interface

{$IFDEF LCL}
uses
  Classes, Forms, Controls, StdCtrls, Ticlink;

type
  TTicLiveForm = class(TForm)
    StateLab: TLabel;
    StartBut: TButton;
    StopBut: TButton;
    procedure StartClick(Sender: TObject);
    procedure StopClick(Sender: TObject);
    procedure Zeigen(Sender: TObject);
  private
    procedure ShowState;
  end;

var
  TicLiveForm: TTicLiveForm = nil;
{$ENDIF}

{ Before the application's run call. }
procedure TicLiveOperation;
{ After it. }
procedure TicCloseLiveOperation;

implementation

{$IFDEF LCL}
{$R *.lfm}

procedure TTicLiveForm.ShowState;
begin
  if TicMeasuring <> 0 then
    StateLab.Caption := 'Measurement is on'
  else
    StateLab.Caption := 'Measurement is off';
  StartBut.Enabled := TicMeasuring = 0;
  StopBut.Enabled := TicMeasuring <> 0;
end;

procedure TTicLiveForm.StartClick(Sender: TObject);
begin
  TicMeasureOn;
  ShowState;
end;

procedure TTicLiveForm.StopClick(Sender: TObject);
begin
  TicMeasureOff;
  ShowState;
end;

procedure TTicLiveForm.Zeigen(Sender: TObject);
begin
  ShowState;
end;

{ Beside the main form, to its right, or to its left where the screen ends. }
procedure PlaceBesideMainForm(F: TForm);
var
  M: TForm;
begin
  M := Application.MainForm;
  if M = nil then
    Exit;
  F.Top := M.Top;
  F.Left := M.Left + M.Width + 8;
  if F.Left + F.Width > Screen.Width then
    F.Left := M.Left - F.Width - 8;
  if F.Left < 0 then
    F.Left := 0;
end;

procedure TicLiveOperation;
begin
  if TicLiveForm = nil then
  begin
    TicLiveForm := TTicLiveForm.Create(Application);
    PlaceBesideMainForm(TicLiveForm);
    TicLiveRun;
  end;
  TicLiveForm.Show;
end;

procedure TicCloseLiveOperation;
begin
  if TicLiveForm <> nil then
  begin
    TicLiveForm.Release;
    TicLiveForm := nil;
  end;
end;
{$ELSE}
procedure TicLiveOperation;
begin
end;

procedure TicCloseLiveOperation;
begin
end;
{$ENDIF}

end.
