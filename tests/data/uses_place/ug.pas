unit ug;
{$mode objfpc}
interface
type
  generic TBox<T> = class
    class function Twice(x: T): T;
  end;

implementation

class function TBox.Twice(x: T): T;
begin
  Result := x + x;
end;

end.
