unit rhelpers;
{$mode objfpc}{$modeswitch typehelpers}{$modeswitch advancedrecords}

interface

uses
  SysUtils;

type
  TDoubleHelper = type helper for Double
    function Twice: Double;
    procedure Show;
  end;
  TPoint2 = record
    X, Y: Integer;
  end;
  TPointHelper = record helper for TPoint2
    function Sum: Integer;
  end;

procedure UseHelpers;

implementation

type
  TObjHelper = class helper for TObject
    function Tag2: Integer;
  end;

function TDoubleHelper.Twice: Double;
begin
  Result := Self * 2;
end;

procedure TDoubleHelper.Show;
begin
  WriteLn(Self:0:1);
end;

function TPointHelper.Sum: Integer;
begin
  Result := X + Y;
end;

function TObjHelper.Tag2: Integer;
begin
  Result := 7;
end;

procedure UseHelpers;
var
  d: Double;
  p: TPoint2;
  o: TObject;
begin
  d := 1.5;
  d.Twice.Show;
  p.X := 1;
  p.Y := 2;
  WriteLn(p.Sum);
  o := TObject.Create;
  WriteLn(o.Tag2);
  o.Free;
end;

initialization
  try
    WriteLn('helpers ready');
  finally
  end;
end.
