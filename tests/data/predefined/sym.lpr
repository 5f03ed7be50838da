program sym;
{$mode objfpc}
{$IF defined(CPUX86_64)}
procedure UnderCpuX86_64;
begin
  writeln('CPUX86_64');
end;
{$ENDIF}
{$IFDEF CPU64}
procedure UnderCpu64;
begin
  writeln('CPU64');
end;
{$ENDIF}
{$IFDEF UNIX}
procedure UnderUnix;
begin
  writeln('UNIX');
end;
{$ENDIF}
{$ifdef Linux}
procedure UnderLinux;
begin
  writeln('LINUX');
end;
{$endif}
{$IFDEF FPC_LITTLE_ENDIAN}
procedure UnderLittleEndian;
begin
  writeln('FPC_LITTLE_ENDIAN');
end;
{$ENDIF}
{$IFDEF FPC_OBJFPC}
procedure UnderObjFpc;
begin
  writeln('FPC_OBJFPC');
end;
{$ENDIF}
{$IFDEF VER3_2}
procedure UnderVer3_2;
begin
  writeln('VER3_2');
end;
{$ENDIF}
{$IF FPC_FULLVERSION >= 30200}
procedure UnderFullVersion;
begin
  writeln('FPC_FULLVERSION >= 30200');
end;
{$ELSE}
procedure UnderFullVersion;
begin
  writeln('older');
end;
{$ENDIF}

begin
{$IF defined(CPUX86_64)} UnderCpuX86_64; {$ENDIF}
{$IFDEF CPU64} UnderCpu64; {$ENDIF}
{$IFDEF UNIX} UnderUnix; {$ENDIF}
{$ifdef Linux} UnderLinux; {$endif}
{$IFDEF FPC_LITTLE_ENDIAN} UnderLittleEndian; {$ENDIF}
{$IFDEF FPC_OBJFPC} UnderObjFpc; {$ENDIF}
{$IFDEF VER3_2} UnderVer3_2; {$ENDIF}
  UnderFullVersion;
end.
