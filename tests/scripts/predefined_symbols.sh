#!/usr/bin/env bash
# Code under the symbols the compiler defines by itself is read as the compiler reads it: a
# program with a routine under each of eight such conditions has all eight measured, and a uses
# clause in a {$IFDEF UNIX} branch gets the measurement units in that branch. Both build with
# PROFILE against the measurement files, run as their plain builds do, and Clean gives them back
# byte for byte.
# Called as: bash predefined_symbols.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
source "$(dirname "$0")/walker_common.bash"
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }
for f in engine-run ticlink.pas ticlive.pas libticmeter64.so; do
  [ -e "$bin/$f" ] || { echo "FAIL missing $bin/$f"; exit 1; }
done

# road NAME : the fixture NAME.lpr instrumented with DEFINITIONEN=FPC, built with PROFILE, run
# beside its plain build and cleaned. Leaves the logs, the instrumented source and the results in
# $work/NAME-*.
road() {
  local name="$1" p="$work/$1" out="$work/$1-out" plain="$work/$1-plain"
  mkdir -p "$p" "$out" "$plain"
  cp "$src/tests/data/predefined/$name.lpr" "$p/"
  settings "$p" "PROJEKT=$p/$name.lpr" "EXEPFAD=$out" "SUCHPFAD=" "DEFINITIONEN=FPC"
  snapshot "$p" "$name"
  (cd "$p" && fpc -B -FE"$plain" "$name.lpr" >"$plain.log" 2>&1) || fail "$name: plain build"
  "$plain/$name" >"$plain.out" || fail "$name: plain run"

  run "$name-in" INSTRU "$p"
  check "$name: instrument exit code" [ "$(cat "$work/$name-in.rc")" = 0 ]
  check "$name: no *** line" absent '\*\*\*' "$work/$name-in.out"
  cp "$p/$name.lpr" "$work/$name-instrumented.lpr"
  if (cd "$p" && fpc -B -dPROFILE -Fu"$out" -Fl"$out" -FE"$out" '-k-rpath=$ORIGIN' "$name.lpr" \
        >"$work/$name-prof.log" 2>&1); then
    (cd / && "$out/$name" >"$work/$name-prof.out") || fail "$name: the PROFILE build failed to run"
    expect_same "$name: the PROFILE build prints what the plain one does" "$work/$name-prof.out" "$plain.out"
    cp "$out/$name.txt" "$work/$name-results.txt"  # Clean deletes the results
  else
    grep -E "Error|Fatal" "$work/$name-prof.log" | head -5
    fail "$name: the PROFILE build does not compile"
  fi

  rm -f "$p"/*.o "$p"/*.ppu
  run "$name-cl" CLEAN "$p"
  check "$name: clean exit code" [ "$(cat "$work/$name-cl.rc")" = 0 ]
  rm -f "$p/profile.log" "$work/snap-$name/profile.log"
  expect_snapshot "$name: Clean gives the sources back" "$p" "$name"
}

road sym
check "sym: eight routines counted" grep -qx ' 8  methods instrumented !' "$work/sym-in.out"
# Name and calls of every routine of the run, from the results file.
awk -F';' '$4 ~ /^Under/ { print $4 " " $6 }' "$work/sym-results.txt" 2>/dev/null | sort >"$work/sym-calls"
printf '%s 1\n' UnderCpu64 UnderCpuX86_64 UnderFullVersion UnderLinux UnderLittleEndian UnderObjFpc \
  UnderUnix UnderVer3_2 | sort >"$work/sym-want"
expect_same "sym: each routine measured once" "$work/sym-calls" "$work/sym-want"

road ub
check "ub: the measurement units in the UNIX branch" \
  grep -q '{$IFDEF UNIX} uses cthreads, SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} {$ELSE} uses SysUtils; {$ENDIF}' \
  "$work/ub-instrumented.lpr"
check "ub: the routine measured" grep -qx ' 1  methods instrumented !' "$work/ub-in.out"
finish
