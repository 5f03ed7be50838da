#!/usr/bin/env bash
# A program that loads an instrumented Pascal library of its own and unloads it before it ends,
# both with their Ticlink unit and linked to the measurement library, instrumented at different
# times: with MULTIDLL one set of results holds the calls of both modules, those made after the
# library ended too, and the run carries the "+" flag.
# Called as: bash multidll.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }
for f in ticlink.pas libticmeter64.so viewer-dump; do [ -e "$bin/$f" ] || { echo "FAIL missing $bin/$f"; exit 1; }; done
d="$work/out"
mkdir -p "$d/lib" "$d/prog"
cp "$bin/libticmeter64.so" "$d/"
cp "$bin/ticlink.pas" "$d/lib/"
cp "$bin/ticlink.pas" "$d/prog/"
cat >"$d/lib/work.lpr" <<'PAS'
library work;
{$mode objfpc}
uses
  SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink;{$ENDIF}

procedure Step(K: Integer);
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,3 or $4E220000); {$ENDIF}
  if K > 0 then Step(K - 1);
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

procedure LibWork; cdecl;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,4 or $4E220000); {$ENDIF}
  Step(2);
{$IFDEF PROFILE}finally; Ticlink.TicExit(4); end;{$ENDIF}
end;

exports
  LibWork;
end.
PAS
cat >"$d/prog/multi.lpr" <<'PAS'
program multi;
{$mode objfpc}
uses
  SysUtils, DynLibs{$IFNDEF PROFILE};{$ELSE}{},Ticlink;{$ENDIF}
{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}

type
  TLibWork = procedure; cdecl;

procedure Tail;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,5 or $4E200000); {$ENDIF}
{$IFDEF PROFILE}finally; Ticlink.TicExit(5); end;{$ENDIF}
end;

procedure Run;
var
  H: TLibHandle;
  W: TLibWork;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $4E200000); {$ENDIF}
  H := LoadLibrary(ExtractFilePath(ParamStr(0)) + 'libwork.so');
  if H = NilHandle then Halt(3);
  W := TLibWork(GetProcedureAddress(H, 'LibWork'));
  W;
  W;
  { The library ends here, its unit's finalization first; the program goes on measuring. }
  UnloadLibrary(H);
  Tail;
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

begin
  Run;
end.
PAS
(cd "$d/lib" && fpc -B -dPROFILE -Fl.. '-k-rpath=$ORIGIN' -FE.. work.lpr >"$work/lib.log" 2>&1) || { tail -20 "$work/lib.log"; fail "build the library"; }
(cd "$d/prog" && fpc -B -dPROFILE -Fl.. '-k-rpath=$ORIGIN' -FE.. multi.lpr >"$work/prog.log" 2>&1) || { tail -20 "$work/prog.log"; fail "build the program"; }
{ printf '1,Ticlink-Application.Process/HandleMessages;%s/Ticlink.pas;230\r\n' "$d"
  printf '2,Multi-Run;%s/multi.lpr;9\r\n3,Work-Step;%s/work.lpr;6\r\n4,Work-LibWork;%s/work.lpr;13\r\n5,Multi-Tail;%s/multi.lpr;9\r\n' "$d" "$d" "$d" "$d"; } >"$d/ticroster.asc"
printf '[PROFILER]\r\nMULTIDLL=1\r\nRESULTNAME=multi\r\n' >"$d/profile.ini"
"$d/multi" >"$work/run.out" 2>&1 || fail "the program failed: $(cat "$work/run.out")"
tail -n 1 "$d/multi.tx2" | grep -q '^+1;' || fail "no + flag for modules of different stamps: $(tail -n 1 "$d/multi.tx2")"
"$bin/viewer-dump" "$d/multi.txt" --cycles --run 1 2>"$work/dump.err" | awk -F'\t' '
  /^## / { sect = $0; next }
  sect == "## StringGridDet" && $1 == "1" { gsub(",", "", $6); print $2 ";" $3 ";" $4 " " $6 }' | sort >"$work/got"
printf 'Multi;---;Run 1\nMulti;---;Tail 1\nWork;---;LibWork 2\nWork;---;Step 6\n' >"$work/want"
diff -u "$work/want" "$work/got" || fail "calls of both modules"
[ "$fails" = 0 ] && echo "MULTIDLL passed"
exit $((fails > 0))
