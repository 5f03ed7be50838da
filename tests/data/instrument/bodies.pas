unit Bodies;
{ Routine bodies: split lines, nested routines, methods, blocks, asm, one-liners. }

{$mode objfpc}{$H+}

interface

uses
  SysUtils;

type
  TCounter = class
  private
    FCount: Integer;
  public
    constructor Create;
    destructor Destroy; override;
    procedure Add(N: Integer);
    class function Name: string;
    property Count: Integer read FCount;
  end;

procedure RunBodies;

implementation

type
  TPair = record
    A, B: Integer;
  end;

  TLocal = class(TObject)
    procedure Nop;
  end;

procedure TLocal.Nop;
begin
end;

constructor TCounter.Create;
begin
  inherited Create;
  FCount := 0;
end;

destructor TCounter.Destroy;
begin inherited Destroy; end;

procedure TCounter.Add(N: Integer);
begin
  //PROFILE-BEGIN:Adding
  FCount := FCount + N;
  //PROFILE-END
end;

class function TCounter.Name: string;
begin
  Result := 'counter';
end;

function Sum(const P: TPair): Integer;
var
  x: Integer;
begin x := 0;
  Result := P.A + P.B + x; end;

function Outer(N: Integer): Integer;
var
  K: Integer;

  function Inner(M: Integer): Integer;
  begin // nested
    Result := M * 2;
  end;

  procedure Deep;

    procedure Deeper;
    begin
      K := K + 1;
    end;

  begin
    Deeper;
  end;

begin { start }
  K := 0;
  Deep;
  Result := Inner(N) + K;
end;

procedure OneLine; begin end;

procedure WithAsm;
var
  I: Integer;
begin
  I := 1;
  asm
    nop
  end;
  I := I + 1;
  if I = 2 then
  begin
    asm nop end;
  end;
end;

procedure WithDirective;
begin {$IFDEF NEVERDEFINED}
  WriteLn('never');
  {$ENDIF}
  WriteLn('directive');
end;

procedure Blocks;
var
  I, T: Integer;
begin
  T := 0;
  for I := 1 to 3 do
  begin
    T := T + I; //PROFILE-BEGIN:Loop; with a semicolon
    T := T * 1;
    //PROFILE-END
  end;
  //PROFILE-BEGIN:Outer block
  //PROFILE-BEGIN:Inner block
  T := T + 1;
  //PROFILE-END
  //PROFILE-END
  WriteLn('blocks ', T);
end;

procedure Flow(N: Integer);
begin
  try
    case N of
      1: WriteLn('one');
    else
      WriteLn('other');
    end;
    if N > 5 then Exit;
  finally
    WriteLn('flow');
  end;
end;

procedure Overload(A: Integer); overload;
begin
  WriteLn('int ', A);
end;

procedure Overload(const S: string); overload;
begin
  WriteLn('str ', S);
end;

procedure Later; forward;

procedure UsesForward;
begin
  Later;
end;

procedure Later;
begin
  WriteLn('forwarded');
end;

procedure AsmBody; assembler; nostackframe;
asm
  ret
end;

procedure RunBodies;
var
  C: TCounter;
  P: TPair;
  x: Integer;
begin
  C := TCounter.Create;
  try
    C.Add(2);
    C.Add(3);
    WriteLn(TCounter.Name, ' ', C.Count);
  finally
    C.Free;
  end;
  P.A := 1; P.B := 2;
  WriteLn(Sum(P), ' ', Outer(4));
  OneLine; WithAsm; WithDirective; Blocks; Flow(1); Flow(7);
  Overload(1); Overload('s'); UsesForward;
  x := 0; if x = 1 then AsmBody;
end;

end.
