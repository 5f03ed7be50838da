unit NoUses;
{ A unit without any uses clause. }

{$mode objfpc}

interface

function NoUsesValue: Integer;

implementation

{$I nouses.inc}

function NoUsesValue: Integer;
begin
  Result := Helper + 1;
end;

end.
