unit Parts3;
{ Initialization directly followed by finalization; the finalization starts with a plain
  statement. }

{$mode objfpc}{$H+}

interface

uses
  Classes;

var
  List3: TStringList = nil;

implementation

initialization
finalization
  List3.Free;
  List3 := nil;
end.
