unit Parts2;
{ Initialization opening with a compound statement on its own line, then more statements. }

{$mode objfpc}{$H+}

interface

var
  Log2: Integer;

implementation

initialization
  begin
    Log2 := 1;
    Log2 := Log2 * 2;
  end;
  Log2 := Log2 + 1;
end.
