unit Parts1;
{ Initialization with a plain first statement, finalization after it. }

{$mode objfpc}{$H+}

interface

var
  Log1: Integer;

implementation

uses
  SysUtils;

procedure InitLog;
begin
  Log1 := 1;
end;

initialization
  InitLog;
  Log1 := Log1 + 1;
finalization
  Log1 := 0;
end.
