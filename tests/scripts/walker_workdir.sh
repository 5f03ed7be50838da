#!/usr/bin/env bash
# The working directory engine-run is started in changes nothing: a project whose settings
# name the project, the output directory and the search path relatively, instrumented from its
# own directory and from another one that holds files of the same names, gives the same
# sources, procedure list and run log (but for the echo of the command line).
# Called as: bash walker_workdir.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
source "$(dirname "$0")/walker_common.bash"

p="$work/proj"
mkdir -p "$p/out" "$p/lib"
crlf "$p/demo.lpr" "program demo;" "uses u, w in 'lib/w.pas';" "begin" "end."
crlf "$p/u.pas" "unit u;" "interface" "implementation" "{\$I common.inc}" "procedure U1;" "begin" "end;" "end."
crlf "$p/lib/common.inc" "procedure Common;" "begin" "end;"
crlf "$p/lib/w.pas" "unit w;" "interface" "implementation" "{\$I lib/deep.inc}" "end."
mkdir -p "$p/lib/lib"
crlf "$p/lib/lib/deep.inc" "procedure Deep;" "begin" "end;"
settings "$p" "PROJEKT=demo.lpr" "EXEPFAD=out" "SUCHPFAD=lib"
snapshot "$p" orig

# Another directory with files of the same names: none of them may be taken.
o="$work/elsewhere"
mkdir -p "$o/out" "$o/lib/lib"
crlf "$o/demo.lpr" "program decoy;" "begin" "end."
crlf "$o/common.inc" "procedure Decoy;" "begin" "end;"
crlf "$o/lib/deep.inc" "procedure DecoyDeep;" "begin" "end;"
crlf "$o/lib/lib/deep.inc" "procedure DecoyDeeper;" "begin" "end;"
snapshot "$o" decoy

norm() { sed -E 's/ or \$[0-9A-F]{8}\)/ or STAMP)/g' "$1"; }
# result NAME : the instrumented sources, procedure list and log (without the echo), then clean.
result() {
  local f
  mkdir -p "$work/res-$1"
  for f in demo.lpr u.pas lib/common.inc lib/w.pas lib/lib/deep.inc out/ticroster.asc; do
    norm "$p/$f" >"$work/res-$1/$(echo "$f" | tr / _)"
  done
  sed '3d' "$p/profile.log" >"$work/res-$1/profile.log"
  (cd "$p" && "$tool" CLEAN 64 Tallyrun.ini >/dev/null 2>&1)
  rm -f "$p/profile.log"
  expect_snapshot "$1: clean gives every file back" "$p" orig
}

(cd "$p" && "$tool" INSTRU 64 Tallyrun.ini >"$work/home.out" 2>&1)
check "from the project directory: instrumented" grep -q 'TicEnter' "$p/lib/lib/deep.inc"
result home
(cd "$o" && "$tool" INSTRU 64 ../proj/Tallyrun.ini >"$work/away.out" 2>&1)
result away
(cd / && "$tool" INSTRU 64 "$p/Tallyrun.ini" >"$work/root.out" 2>&1)
result root

for f in "$work"/res-home/*; do
  n="$(basename "$f")"
  expect_same "another working directory: $n" "$work/res-away/$n" "$f"
  expect_same "the root directory: $n" "$work/res-root/$n" "$f"
done
expect_snapshot "the other directory is untouched" "$o" decoy
finish
