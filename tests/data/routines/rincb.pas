unit rincb;
{$mode objfpc}

interface

uses
  SysUtils;

procedure Run_rincb;

implementation

{$I rshared.inc}

procedure Run_rincb;
begin
  SharedStep('rincb');
end;

end.
