{$mode tp}
unit ShTp;
{ A unit in a mode without exceptions. }

interface

function TpValue(X: Integer): Integer;

implementation

function TpValue(X: Integer): Integer;
begin
  TpValue := X + 100;
end;

end.
