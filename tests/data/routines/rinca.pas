unit rinca;
{$mode objfpc}

interface

uses
  SysUtils;

procedure Run_rinca;

implementation

{$I rshared.inc}

procedure Run_rinca;
begin
  SharedStep('rinca');
end;

end.
