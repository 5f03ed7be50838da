unit ShDefOne; interface function OneValue: Integer;
{ A mode-less unit whose header line holds code too. }
implementation

function OneValue: Integer;
begin
  OneValue := 11;
end;

end.
