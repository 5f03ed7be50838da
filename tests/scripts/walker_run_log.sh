#!/usr/bin/env bash
# The run log of an instrumenting and of a cleaning run, line by line, over a project whose
# search path names a directory twice, the project directory again, an undefined variable and
# a missing directory; and the sources given back byte for byte by the clean.
# Called as: bash walker_run_log.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

p="$work/proj"
mkdir -p "$p/out" "$p/lib"
crlf "$p/demo.lpr" "program demo;" "uses a, c;" "begin" "end."
crlf "$p/a.pas" "unit a;" "interface" "implementation" "procedure X;" "begin" "end;" "end."
crlf "$p/lib/c.pas" "unit c;" "interface" "implementation" "procedure Y;" "begin" "end;" "end."
crlf "$p/lib/tool.lpr" "program tool;" "begin" "end."
unset KES_WALKER_UNDEFINED
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out" \
  "SUCHPFAD=$p/lib:$p:$p/lib/:\$(KES_WALKER_UNDEFINED)/src:$p/missing"
snapshot "$p" before

run instru INSTRU "$p"
check "instrument exit code" [ "$(cat "$work/instru.rc")" = 0 ]
expect_lines "instrument boxes" "$work/instru.err" "Tallyrun: Environment variable not defined: KES_WALKER_UNDEFINED"
expect_lines "instrument log" "$work/instru.out" \
  "Executing:" "" "  INSTRU 64 $p/Tallyrun.ini" "" \
  "Output directory for Kestrin (from ini file) :" "   $p/out" "" \
  "Instrumenting:" "==============" \
  "*** Directory does not exist: $p/missing/" " " \
  "Directory: $p/" "   --- demo.lpr" "   --- a.pas" \
  "Directory: $p/lib/" "   --- c.pas" \
  "" " 2  methods instrumented !" " No of errors/warnings: 1"
expect_same "instrument log file" "$p/profile.log" "$work/instru.out"
check "program instrumented" grep -q 'Ticlink' "$p/demo.lpr"
check "unit in search path instrumented" grep -q 'TicEnter' "$p/lib/c.pas"
check "program of a search directory untouched" cmp -s "$p/lib/tool.lpr" "$work/snap-before/lib/tool.lpr"
check "copied measurement files" [ -f "$p/out/ticlink.pas" -a -f "$p/out/ticlive.pas" ]
check "procedure list head" grep -q "^1,Ticlink-Application.Process/HandleMessages;$p/out/Ticlink.pas;230" "$p/out/ticroster.asc"
check "no backup or probe left" [ -z "$(find "$p" -name '*_SAV' -o -name 'R$R$R$*' -o -name '.*kes~*')" ]

run clean CLEAN "$p"
check "clean exit code" [ "$(cat "$work/clean.rc")" = 0 ]
expect_lines "clean log" "$work/clean.out" \
  "Executing:" "" "  CLEAN 64 $p/Tallyrun.ini" "" \
  " Cleaning:" "==============" \
  "*** Directory does not exist: $p/missing/" " " \
  "Directory: $p/" "   --- demo.lpr" "   --- a.pas" \
  "Directory: $p/lib/" "   --- c.pas" \
  "Deleted $p/out/ticroster.asc" "Deleted $p/out/profile.ini" \
  "" " 0  methods instrumented !" " No of errors/warnings: 1"
expect_same "clean log file" "$p/profile.log" "$work/clean.out"
rm -f "$p/profile.log" "$work/snap-before/profile.log"
expect_snapshot "clean gives the project back" "$p" before

# A clean that finds nothing to do still ends with the summary.
run again CLEAN "$p"
check "nothing to clean: summary" [ "$(tail -n 2 "$work/again.out" | head -n 1)" = " 0  methods instrumented !" ]
check "nothing to clean: sources untouched" cmp -s "$p/a.pas" "$work/snap-before/a.pas"
finish
