#!/usr/bin/env bash
# Files the program names with IN paths and include files, written the ways the compiler
# accepts them on Linux: "./" paths, several paths on one line, "\" separators, other letter
# cases, an include found beside the include file that holds it, and {$I %NAME%} inserts.
# Every file is instrumented once, the project compiles with and without PROFILE and runs as
# before, and cleaning gives every file back byte for byte.
# Called as: bash in_paths.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
source "$(dirname "$0")/walker_common.bash"
stub="$src/tests/data/ticstub"

if ! command -v fpc >/dev/null; then echo "fpc missing: skipped"; exit 0; fi

# build OUT [FPC OPTION...] : compiles the project's main file into OUT/prog.
build() {
  local out="$1"
  shift
  rm -rf "$out" && mkdir -p "$out/units"
  if ! (cd "$p" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" main.lpr >"$out/fpc.log" 2>&1); then
    grep -E "Error|Fatal" "$out/fpc.log" | head -10
    return 1
  fi
}

p="$work/proj"
mkdir -p "$p/out" "$p/lib" "$p/inc"
# lib/ is no search directory: its units are reached through the IN paths only.
crlf "$p/main.lpr" "program main;" "{\$mode objfpc}{\$H+}" "uses" \
  "  UnitA in './unita.pas', UnitB in 'lib\\unitb.pas'," "  UnitC in 'Lib/UNITC.PAS';" \
  "begin" "  RunA;" "  RunB;" "  RunC;" "end."
crlf "$p/unita.pas" "unit UnitA;" "{\$mode objfpc}{\$H+}" "interface" "procedure RunA;" \
  "implementation" "{\$I FPHelper.inc}" "procedure RunA;" "begin" "  WriteLn('a ', Helper);" \
  "  WriteLn('compiler ', {\$I %FPCVERSION%});" "end;" "end."
crlf "$p/fphelper.inc" "function Helper: Integer;" "begin" "  Result := 1;" "end;"
crlf "$p/lib/unitb.pas" "unit UnitB;" "{\$mode objfpc}{\$H+}" "interface" "procedure RunB;" \
  "implementation" "{\$I ..\\inc\\outer.inc}" "procedure RunB;" "begin" "  WriteLn('b ', Outer);" "end;" "end."
crlf "$p/inc/outer.inc" "{\$I nested.inc}" "function Outer: Integer;" "begin" "  Result := Nested + 1;" "end;"
crlf "$p/inc/nested.inc" "function Nested: Integer;" "begin" "  Result := 1;" "end;"
crlf "$p/lib/unitc.pas" "unit UnitC;" "{\$mode objfpc}{\$H+}" "interface" "procedure RunC;" \
  "implementation" "procedure RunC;" "begin" "  WriteLn('c');" "end;" "end."
settings "$p" "PROJEKT=$p/main.lpr" "EXEPFAD=$p/out" "SUCHPFAD="
snapshot "$p" before

build "$work/plain" || echo "FAIL the original does not compile"
want="$("$work/plain/prog" 2>&1)"

run instru INSTRU "$p"
check "instrumenting ends with 0" [ "$(cat "$work/instru.rc")" = 0 ]
if grep -q '\*\*\*' "$work/instru.out"; then echo "FAIL errors in the run log:"; grep '\*\*\*' "$work/instru.out"; fails=$((fails + 1)); fi
for f in unita.pas unitb.pas unitc.pas; do
  check "$f processed once" [ "$(grep -c -- "--- $f\$" "$work/instru.out")" = 1 ]
done
for f in unita.pas lib/unitb.pas lib/unitc.pas fphelper.inc inc/outer.inc inc/nested.inc; do
  check "$f instrumented" grep -q 'TicEnter' "$p/$f"
done
listed=$(sed 1d "$p/out/ticroster.asc" | sed 's/^+//; s/,.*//' | sort -n | tr '\n' ' ')
entries=$(cat "$p"/*.pas "$p"/*.inc "$p"/lib/*.pas "$p"/inc/*.inc |
          sed -n 's/.*TicEnter([^,]*,\([0-9]*\) or.*/\1/p' | sort -n | tr '\n' ' ')
check "the procedure list numbers [$listed] are the entry lines' [$entries]" [ "$listed" = "$entries" ]
if build "$work/prof" -dPROFILE; then
  check "the PROFILE build runs as before" [ "$("$work/prof/prog" 2>&1)" = "$want" ]
else
  echo "FAIL the instrumented project does not compile with PROFILE"; fails=$((fails + 1))
fi
if build "$work/noprof"; then
  check "the build without PROFILE runs as before" [ "$("$work/noprof/prog" 2>&1)" = "$want" ]
else
  echo "FAIL the instrumented project does not compile without PROFILE"; fails=$((fails + 1))
fi

rm -rf "$p"/*.o "$p"/*.ppu "$p"/lib/*.o "$p"/lib/*.ppu
run clean CLEAN "$p"
check "cleaning ends with 0" [ "$(cat "$work/clean.rc")" = 0 ]
if grep -q '\*\*\*' "$work/clean.out"; then echo "FAIL errors in the clean log:"; grep '\*\*\*' "$work/clean.out"; fails=$((fails + 1)); fi
rm -rf "$p/out" "$work/snap-before/out" "$p/profile.log"
expect_snapshot "cleaning gives every file back" "$p" before

finish
