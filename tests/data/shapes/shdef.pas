unit ShDef;
{ A unit that names no mode: compiled in the default mode, which has no exceptions. }

interface

function DefValue(X: Integer): Integer;

implementation

var
  Base: Integer;

function DefValue(X: Integer): Integer;
begin
  DefValue := X + Base;
end;

initialization
  Base := 7;
end.
