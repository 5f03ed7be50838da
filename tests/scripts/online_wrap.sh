#!/usr/bin/env bash
# The online operation (ONLINE=1, the main window's default) around run calls written in the
# ways real programs write them: the instrumented project must compile with and without
# PROFILE (against the test stand-ins of the measurement units) and run as before, every
# routine after a run call must still be measured, and cleaning must give the sources back.
# A run call that no wrap can enclose gives its file up: unchanged, and reported in the log.
# Called as: bash online_wrap.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
source "$(dirname "$0")/walker_common.bash"
stub="$src/tests/data/ticstub"

if ! command -v fpc >/dev/null; then echo "fpc missing: skipped"; exit 0; fi

# build DIR OUT [FPC OPTION...] : compiles DIR/online.lpr into OUT/prog.
build() {
  local dir="$1" out="$2"
  shift 2
  rm -rf "$out" && mkdir -p "$out/units"
  if ! (cd "$dir" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" online.lpr >"$out/fpc.log" 2>&1); then
    grep -E "Error|Fatal" "$out/fpc.log" | head -10
    return 1
  fi
}

p="$work/proj"
mkdir -p "$p/out"
# The last statement of the main block without ";", a run call inside an IF that an ELSE
# follows, and a routine whose closing line holds the run call, with a routine after it.
crlf "$p/online.lpr" "program online;" "{\$mode objfpc}{\$H+}" "uses" "  Forms, Runner;" \
  "begin" "  Application.Initialize;" "  Go;" "  if ParamCount > 5 then" "    Application.Run" \
  "  else" "    WriteLn('no second run');" "  WriteLn(Twice(4));" "  Application.Run // last" "end."
crlf "$p/runner.pas" "unit Runner;" "{\$mode objfpc}{\$H+}" "interface" "procedure Go;" \
  "function Twice(X: Integer): Integer;" "implementation" "uses Forms;" "procedure Go;" "begin" \
  "  WriteLn('go');" "  Application.Run; end;" "function Twice(X: Integer): Integer;" "begin" \
  "  Result := 2 * X;" "end;" "end."
settings "$p" "PROJEKT=$p/online.lpr" "EXEPFAD=$p/out" "SUCHPFAD=" "ONLINE=1"
snapshot "$p" before

build "$p" "$work/plain" || echo "FAIL the original does not compile"
want="$("$work/plain/prog" 2>&1)"

run instru INSTRU "$p"
check "instrumenting ends with 0" [ "$(cat "$work/instru.rc")" = 0 ]
if grep -q '\*\*\*' "$work/instru.out"; then echo "FAIL errors in the run log:"; grep '\*\*\*' "$work/instru.out"; fails=$((fails + 1)); fi
check "every run call wrapped" [ "$(grep -c 'TicLiveOperation' "$p/online.lpr" "$p/runner.pas" | awk -F: '{s += $2} END {print s}')" = 3 ]
check "the routine after the run call is measured" grep -q 'Runner-Twice' "$p/out/ticroster.asc"
check "both routines measured" grep -q '^ 2  methods instrumented !' "$work/instru.out"
if build "$p" "$work/prof" -dPROFILE; then
  check "the PROFILE build runs as before" [ "$("$work/prof/prog" 2>&1)" = "$want" ]
else
  echo "FAIL the instrumented project does not compile with PROFILE"; fails=$((fails + 1))
fi
if build "$p" "$work/noprof"; then
  check "the build without PROFILE runs as before" [ "$("$work/noprof/prog" 2>&1)" = "$want" ]
else
  echo "FAIL the instrumented project does not compile without PROFILE"; fails=$((fails + 1))
fi

rm -rf "$p"/*.o "$p"/*.ppu
run clean CLEAN "$p"
check "cleaning ends with 0" [ "$(cat "$work/clean.rc")" = 0 ]
# The program's lines come back byte for byte, the routine's split closing line joined again.
check "online.lpr given back byte for byte" cmp -s "$p/online.lpr" "$work/snap-before/online.lpr"
check "runner.pas given back byte for byte" cmp -s "$p/runner.pas" "$work/snap-before/runner.pas"

# Run calls no wrap can enclose: the file stays as it was, and the log says so.
q="$work/bad"
mkdir -p "$q/out"
crlf "$q/online.lpr" "program online;" "uses Forms;" "begin" \
  "  if ParamCount > 5 then Application.Run else Halt;" "end."
settings "$q" "PROJEKT=$q/online.lpr" "EXEPFAD=$q/out" "SUCHPFAD=" "ONLINE=1"
snapshot "$q" bad
run bad INSTRU "$q"
check "the file given up is unchanged" cmp -s "$q/online.lpr" "$work/snap-bad/online.lpr"
check "the give-up is logged" grep -q '^\*\*\* Online operation: cannot enclose the run call' "$work/bad.out"
check "and counted, with the run that rewrote nothing" grep -q 'No of errors/warnings: 2' "$work/bad.out"
check "the run says that nothing was instrumented" grep -q '^\*\*\* No file was instrumented' "$work/bad.out"

finish
