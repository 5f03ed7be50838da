#!/usr/bin/env bash
# Instrument -> compile -> run -> instrument again -> clean, over the fixture project and the
# example project, through the headless engine-run tool. The instrumented sources must compile
# with and without PROFILE (against the test stand-ins of the measurement units), the PROFILE
# build must pair every entry with an exit, a second instrumentation must equal the first, and
# cleaning must give every file back byte for byte (where a line was split after a BEGIN, it
# stays split: only such breaks may differ, see same_text.py).
# Called as: bash instrument_projects.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"

need_fpc

# Compiles MAIN of DIR into OUT with the extra fpc options; prints the errors on failure.
compile() {
  local dir="$1" main="$2" out="$3"
  shift 3
  rm -rf "$out" && mkdir -p "$out/units"
  if ! (cd "$dir" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" "$main" >"$out/fpc.log" 2>&1); then
    grep -E "Error|Fatal" "$out/fpc.log" | head -20
    return 1
  fi
}

stamp_free() { sed -E 's/ or \$[0-9A-F]{8}\)/ or STAMP)/' "$1"; }

# round NAME SOURCE_DIR MAIN [SETTING=VALUE ...]
round() {
  local name="$1" from="$2" main="$3"
  shift 3
  local proj="$work/$name/proj" orig="$work/$name/orig" out="$work/$name/out"
  mkdir -p "$proj" "$orig" "$out"
  cp -r "$from"/. "$proj"/
  cp -r "$from"/. "$orig"/
  { echo "[PROFILER]"
    echo "PROJEKT=$proj/$main"
    echo "EXEPFAD=$out"
    echo "SUCHPFAD="
    for kv in "$@"; do echo "$kv"; done
  } >"$proj/Tallyrun.ini"

  compile "$orig" "$main" "$work/$name/plain" || fail "$name: the original does not compile"
  local want=""
  [ -x "$work/$name/plain/prog" ] && want="$("$work/$name/plain/prog" 2>&1)"

  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$work/$name/instru.log" 2>&1
  [ $? = 0 ] || fail "$name: instrumenting ended with $?"
  grep -q "methods instrumented !" "$work/$name/instru.log" || fail "$name: no summary in the log"
  if grep -q '^\*\*\*\|   \*\*\*' "$work/$name/instru.log"; then
    fail "$name: errors in the run log"; grep '\*\*\*' "$work/$name/instru.log" | head
  fi
  [ -s "$out/ticroster.asc" ] || fail "$name: no procedure list"
  [ -f "$out/profile.ini" ] || fail "$name: no profile.ini"
  local routines
  routines=$(($(wc -l <"$out/ticroster.asc") - 1))
  local counted
  counted=$(sed -n 's/^ \([0-9]*\)  methods instrumented !.*/\1/p' "$work/$name/instru.log")
  [ "$routines" = "$counted" ] || fail "$name: $routines list lines, $counted methods counted"
  # Every number of the list once, and every entry line's number in the list.
  local dup
  dup=$(sed 1d "$out/ticroster.asc" | sed 's/^+//; s/,.*//' | sort | uniq -d)
  [ -z "$dup" ] || fail "$name: numbers listed twice: $dup"
  local listed entries
  listed=$(sed 1d "$out/ticroster.asc" | sed 's/^+//; s/,.*//' | sort -n | tr '\n' ' ')
  entries=$(cat "$proj"/*.pas "$proj"/*.lpr "$proj"/*.inc 2>/dev/null |
            sed -n 's/.*TicEnter([^,]*,\([0-9]*\) or.*/\1/p' | sort -n | tr '\n' ' ')
  [ "$listed" = "$entries" ] || fail "$name: list numbers [$listed] differ from entry lines [$entries]"
  # Where the fixture names its routines, each must be listed under its number and name.
  if [ -f "$from/names.txt" ]; then
    local names
    names="$(sed 1d "$out/ticroster.asc" | cut -d';' -f1 | sed 's/^+//')"
    [ "$names" = "$(cat "$from/names.txt")" ] || { fail "$name: routines listed under other names"; diff <(echo "$names") "$from/names.txt"; }
  fi

  if compile "$proj" "$main" "$work/$name/prof" -dPROFILE; then
    local got
    got="$("$work/$name/prof/prog" 2>&1)" || fail "$name: the PROFILE build failed to run: $got"
    [ "$got" = "$want" ] || fail "$name: the PROFILE build prints other output"
  else
    fail "$name: instrumented sources do not compile with PROFILE"
  fi
  if compile "$proj" "$main" "$work/$name/noprof"; then
    local got
    got="$("$work/$name/noprof/prog" 2>&1)"
    [ "$got" = "$want" ] || fail "$name: the build without PROFILE prints other output"
  else
    fail "$name: instrumented sources do not compile without PROFILE"
  fi
  rm -rf "$proj"/*.ppu "$proj"/*.o

  mkdir -p "$work/$name/once"
  local f
  for f in "$proj"/*; do
    case "$f" in *.pas|*.lpr|*.inc) stamp_free "$f" >"$work/$name/once/$(basename "$f")" ;; esac
  done
  cp "$out/ticroster.asc" "$work/$name/once.asc"
  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$work/$name/instru2.log" 2>&1 || fail "$name: second run failed"
  for f in "$work/$name/once"/*; do
    cmp -s "$f" <(stamp_free "$proj/$(basename "$f")") || fail "$name: $(basename "$f") differs after a second instrumentation"
  done
  cmp -s "$work/$name/once.asc" "$out/ticroster.asc" || fail "$name: the procedure list differs after a second instrumentation"

  "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$work/$name/clean.log" 2>&1 || fail "$name: cleaning failed"
  [ -e "$out/ticroster.asc" ] && fail "$name: the procedure list survived cleaning"
  for f in "$orig"/*; do
    local b
    b="$(basename "$f")"
    case "$b" in *.pas|*.lpr|*.inc) ;; *) continue ;; esac
    case "$(python3 "$src/tests/scripts/same_text.py" "$f" "$proj/$b")" in
      identical) echo "  $name/$b: identical" ;;
      split) echo "  $name/$b: identical but for split lines" ;;
      *) fail "$name/$b: not given back by cleaning"; diff "$f" "$proj/$b" | head -10 ;;
    esac
  done
}

round fixture "$src/tests/data/instrument" fixture.lpr INITIALISIERUNG=1 LOKALEPROZ=1 ONLINE=1
round fixture-plain "$src/tests/data/instrument" fixture.lpr INITIALISIERUNG=0 LOKALEPROZ=0 ONLINE=0
# Units without a uses clause in their interface: declarations on the INTERFACE line, a clause
# in a //PROFILE-NO region, generics with and without an implementation clause.
round uses-place "$src/tests/data/uses_place" usesplace.lpr
# A program without a uses clause is measured; another program file beside it stays as it is.
round bare-program "$src/tests/data/bare_program" bare.lpr
grep -q "TicEnter" "$work/bare-program/once/bare.lpr" || fail "bare-program: nothing measured"
grep -q "PROFILE" "$work/bare-program/once/other.lpr" && fail "bare-program: other.lpr was rewritten"
round routines "$src/tests/data/routines" routines.lpr INITIALISIERUNG=1 LOKALEPROZ=1
round shapes "$src/tests/data/shapes" shapes.lpr INITIALISIERUNG=1 LOKALEPROZ=1
if [ -f "$src/examples/demo/demo.lpr" ]; then
  round demo "$src/examples/demo" demo.lpr DEFINITIONEN=FPC INITIALISIERUNG=1 LOKALEPROZ=1
fi

[ "$fails" = 0 ] && echo "all instrument rounds passed"
exit $((fails > 0))
