unit Boxes;
{ A generic type in a unit without any uses clause: its method bodies are specialised in the
  units that use it, so the measurement units must be visible from the interface. }

{$mode objfpc}{$H+}

interface

type
  generic TBox<T> = class
  private
    FValue: T;
  public
    procedure Put(const V: T);
    function Get: T;
  end;

implementation

procedure TBox.Put(const V: T);
begin
  FValue := V;
end;

function TBox.Get: T;
begin
  Result := FValue;
end;

end.
