//PROFILE-NO
unit Forms;
{ Test stand-in for the application object of the widget library: just what the test
  projects call. }

{$mode objfpc}{$H+}

interface

type
  TApplication = class
  public
    Messages: LongInt;
    procedure Initialize;
    procedure Run;
    procedure ProcessMessages;
    procedure HandleMessage;
    function MessageBox(Text, Caption: PChar; Flags: LongInt = 0): Integer;
  end;

var
  Application: TApplication;

implementation

procedure TApplication.Initialize;
begin
  Messages := 0;
end;

procedure TApplication.Run;
begin
  ProcessMessages;
end;

procedure TApplication.ProcessMessages;
begin
  Inc(Messages);
end;

procedure TApplication.HandleMessage;
begin
  Inc(Messages);
end;

function TApplication.MessageBox(Text, Caption: PChar; Flags: LongInt): Integer;
begin
  Result := 1;
end;

initialization
  Application := TApplication.Create;
finalization
  Application.Free;
end.
