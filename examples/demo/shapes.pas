unit Shapes;
{ A small class hierarchy: constructors, a destructor, virtual and inherited methods. }

{$mode objfpc}{$H+}

interface

type
  TShape = class
  private
    FName: string;
  public
    constructor Create(const AName: string);
    destructor Destroy; override;
    function Area: Double; virtual; abstract;
    function Describe: string;
  end;

  TSquare = class(TShape)
  private
    FSide: Double;
  public
    constructor Create(ASide: Double);
    function Area: Double; override;
  end;

  TCircle = class(TShape)
  private
    FRadius: Double;
  public
    constructor Create(ARadius: Double);
    function Area: Double; override;
  end;

var
  ShapesMade: Integer;

implementation

constructor TShape.Create(const AName: string);
begin
  inherited Create;
  FName := AName;
  Inc(ShapesMade);
end;

destructor TShape.Destroy;
begin
  FName := '';
  inherited Destroy;
end;

function TShape.Describe: string;
var
  S: string;
begin
  Str(Area:0:2, S);
  Result := FName + ' with area ' + S;
end;

constructor TSquare.Create(ASide: Double);
begin
  inherited Create('square');
  FSide := ASide;
end;

function TSquare.Area: Double;
begin
  Result := FSide * FSide;
end;

constructor TCircle.Create(ARadius: Double);
begin
  inherited Create('circle');
  FRadius := ARadius;
end;

function TCircle.Area: Double;
begin
  Result := Pi * FRadius * FRadius;
end;

initialization
  ShapesMade := 0;

finalization
  ShapesMade := -1;

end.
