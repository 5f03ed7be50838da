unit uc;
{$mode objfpc}
interface
{$IFDEF FPC}
uses Math;
{$ENDIF}
function UcMax(a, b: Integer): Integer;

implementation

uses SysUtils;

function UcMax(a, b: Integer): Integer;
begin
  Result := StrToInt(IntToStr(Max(a, b)));
end;

end.
