unit ShEnd;
{ The last routine's END and the unit's END share a line. }

{$mode objfpc}{$H+}

interface

function EndValue(X: Integer): Integer;

implementation

function Half(X: Integer): Integer;
begin
  Result := X div 2;
end;

function EndValue(X: Integer): Integer;
begin
  Result := Half(X) + 10; end; end.
