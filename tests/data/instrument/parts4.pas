unit Parts4;
{ Initialization opening with a directive, a try statement and a begin with code after it. }

{$mode objfpc}{$H+}

interface

var
  Log4: Integer;

implementation

initialization
  {$IFDEF DEBUG}
  Log4 := -1;
  {$ENDIF}
  try
    Log4 := 4;
  finally
    Log4 := Log4 + 0;
  end;
finalization
  begin Log4 := 0;
    Log4 := Log4 - 0; end;
end.
