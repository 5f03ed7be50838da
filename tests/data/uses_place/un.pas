unit un;
{$mode objfpc}
interface
//PROFILE-NO
uses SysUtils;
//PROFILE-YES
procedure UnProc;

implementation

procedure UnProc;
begin
  Writeln(IntToStr(7));
end;

end.
