program ub;
{$mode objfpc}{$H+}
{$IFDEF UNIX} uses cthreads, SysUtils; {$ELSE} uses SysUtils; {$ENDIF}

procedure Show;
begin
  writeln(IntToStr(6 * 7));
end;

begin
  Show;
end.
