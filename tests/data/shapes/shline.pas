unit ShLine;
{ Routines whose body opens and closes on one line. }

{$mode objfpc}{$H+}

interface

procedure Nothing;
function One: Integer;
function Outer(X: Integer): Integer;
function Tight(X: Integer): Integer;

implementation

procedure Nothing; begin end;

function One: Integer; begin Result := 1; end; // the whole routine

function Outer(X: Integer): Integer;
  function Inner(Y: Integer): Integer; begin Result := Y + One; end;
begin Result := Inner(X) * 2; end;

{ Code right at BEGIN and END, as real code has it: the texts go in without a blank. }
function Tight(X: Integer): Integer;
  function Half(Y: Integer): Integer;begin Result := Y div 2;end;
begin;Result := 0;
  if X > 0 then begin Result := Half(X); end;end;

end.
