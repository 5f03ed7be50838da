program routines;
{$mode objfpc}

uses
  SysUtils, rhelpers, rfinal, rinca, rincb;

procedure RegisterFunction (const Name: string);
begin
  WriteLn('register ', Name);
end;

procedure Outer;
  procedure InnerFunction (x: Integer);
  begin
    WriteLn('inner ', x);
  end;
begin
  InnerFunction(1);
end;

procedure Show(i: Integer); overload;
begin
  WriteLn('int ', i);
end;

procedure Show(const s: string); overload;
begin
  WriteLn('str ', s);
end;

begin
  RegisterFunction('a');
  Outer;
  Show(2);
  Show('b');
  UseHelpers;
  Counted;
  Run_rinca;
  Run_rincb;
end.
