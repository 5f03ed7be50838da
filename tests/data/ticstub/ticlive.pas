//PROFILE-NO
unit Ticlive;
{ Test stand-in of the online-operation unit. }

{$mode objfpc}{$H+}

interface

procedure TicLiveOperation;
procedure TicCloseLiveOperation;

var
  LiveOpen: Boolean = False;

implementation

procedure TicLiveOperation;
begin
  LiveOpen := True;
end;

procedure TicCloseLiveOperation;
begin
  LiveOpen := False;
end;

end.
