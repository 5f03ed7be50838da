unit ucase;
{$mode objfpc}{$H+}
interface
procedure Run;
implementation
procedure Run;
  function F: Integer;
  begin
    Result := 1;
  end;begin
  Writeln(F);
end;
end.
