unit ui;
{$mode objfpc}
interface
type
  generic TCell<T> = class
    class function Twice(x: T): T;
  end;

implementation

uses SysUtils;

class function TCell.Twice(x: T): T;
begin
  Result := StrToInt(IntToStr(x + x));
end;

end.
