unit rfinal;
{$mode objfpc}

interface

uses
  SysUtils;

procedure Counted;

implementation

var
  Total: Integer = 0;

procedure Counted;
var
  i: Integer;
begin
  //PROFILE-BEGIN
  for i := 1 to 3 do
    Inc(Total);
  //PROFILE-END
  WriteLn('total ', Total);
end;

finalization
  Total := 0;
  //PROFILE-BEGIN:Reset
  WriteLn('final ', Total);
  //PROFILE-END
end.
