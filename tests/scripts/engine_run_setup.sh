#!/usr/bin/env bash
# Set-up errors of an engine run through the headless tool: the box text on standard error,
# the exit code, and no run log. Called as: bash engine_run_setup.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
tool="$bin/engine-run"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0

proj="$work/proj"
mkdir -p "$proj/out"
printf 'program demo;\nbegin\nend.\n' >"$proj/demo.lpr"
printf 'program x;\n' >"$proj/noext"

settings() {  # settings KEY=VALUE ...
  { echo "[PROFILER]"; for kv in "$@"; do echo "$kv"; done; } >"$proj/Tallyrun.ini"
}

# expect NAME CODE EXPECTED_STDERR -- ARGS...
expect() {
  local name="$1" code="$2" want="$3"
  shift 4
  rm -f "$proj/profile.log"
  local err got
  err="$("$tool" "$@" 2>&1 >/dev/null)"
  got=$?
  if [ "$got" != "$code" ]; then
    echo "FAIL $name: exit code $got, want $code"; fails=$((fails + 1))
  fi
  if [ "$err" != "$want" ]; then
    echo "FAIL $name: stderr"; echo "  got:  $err"; echo "  want: $want"; fails=$((fails + 1))
  fi
  if [ -e "$proj/profile.log" ]; then
    echo "FAIL $name: a run log was written"; fails=$((fails + 1))
  fi
}

settings "PROJEKT=$proj/demo.lpr" "EXEPFAD=$proj/out"
expect "word size 48" 10 "Tallyrun: P2 muss 64 oder 32 sein" -- INSTRU 48 "$proj/Tallyrun.ini"
expect "mode in lower case" 10 "Tallyrun: P1 muss instru oder clean sein" -- instru 64 "$proj/Tallyrun.ini"
expect "settings file missing" 2 "Tallyrun: Datei nicht vorhanden: $proj/none.ini" -- INSTRU 64 "$proj/none.ini"

unset KES_SCRIPT_PROJ
settings 'PROJEKT=$(KES_SCRIPT_PROJ)/demo.lpr' "EXEPFAD=$proj/out"
expect "project variable undefined" 2 "Tallyrun: Environment variable not defined: KES_SCRIPT_PROJ
Tallyrun: Projekt nicht vorhanden: \$(KES_SCRIPT_PROJ)/demo.lpr" -- CLEAN 64 "$proj/Tallyrun.ini"

settings "PROJEKT=$proj/demo.lpr" 'EXEPFAD=$KES_SCRIPT_OUT/bin'
export KES_SCRIPT_OUT="$proj/nothere"
expect "output directory missing" 3 "Tallyrun: Verzeichnis nicht vorhanden: \$KES_SCRIPT_OUT/bin" -- INSTRU 64 "$proj/Tallyrun.ini"

settings "PROJEKT=$proj/noext" "EXEPFAD=$proj/out"
expect "project without extension" 10 "Tallyrun: Projekt nicht angegeben" -- INSTRU 32 "$proj/Tallyrun.ini"

# A settings path with a variable is expanded before the check.
export KES_SCRIPT_DIR="$proj"
expect "expanded settings path" 2 "Tallyrun: Datei nicht vorhanden: $proj/gone.ini" -- CLEAN 64 '$(KES_SCRIPT_DIR)/gone.ini'

# A run that can go ahead: exit code 0, the run log on standard output and in the file.
settings "PROJEKT=$proj/demo.lpr" "EXEPFAD="
out="$("$tool" CLEAN 64 "$proj/Tallyrun.ini" 2>"$work/err")"
code=$?
[ "$code" = 0 ] || { echo "FAIL clean run: exit code $code"; fails=$((fails + 1)); }
[ ! -s "$work/err" ] || { echo "FAIL clean run: boxes: $(cat "$work/err")"; fails=$((fails + 1)); }
first="$(printf '%s\n' "$out" | head -3)"
want="$(printf 'Executing:\n\n  CLEAN 64 %s' "$proj/Tallyrun.ini")"
[ "$first" = "$want" ] || { echo "FAIL clean run: log lines"; echo "$out"; fails=$((fails + 1)); }
[ "$out" = "$(sed 's/\r$//' "$proj/profile.log")" ] || { echo "FAIL clean run: window and file differ"; fails=$((fails + 1)); }

# A box text with carriage returns comes out as one line: the numbering limit's box.
big="$work/big"
mkdir -p "$big"
printf 'program demo;\nuses big;\nbegin\nend.\n' >"$big/demo.lpr"
{ printf 'unit big;\ninterface\nimplementation\n'
  for ((i = 0; i < 64000; i++)); do printf 'procedure P%d;\nbegin\nend;\n' "$i"; done
  printf 'end.\n'; } >"$big/big.pas"
printf '[PROFILER]\nPROJEKT=%s/demo.lpr\nEXEPFAD=%s\n' "$big" "$big" >"$big/Tallyrun.ini"
out="$("$tool" INSTRU 64 "$big/Tallyrun.ini" 4 2>"$work/err")"
code=$?
# The run stopped at the limit: it failed, and the exit code says so.
[ "$code" = 1 ] || { echo "FAIL limit: exit code $code"; fails=$((fails + 1)); }
want="Tallyrun: More than 64000 procedures | your application is too large for profiler ! | Do not forget to clean your sources."
[ "$(cat "$work/err")" = "$want" ] || { echo "FAIL limit: box line: $(cat "$work/err")"; fails=$((fails + 1)); }
[ "$(printf '%s\n' "$out" | tail -1)" = "*** Do not forget to clean your sources." ] ||
  { echo "FAIL limit: last log line: $(printf '%s\n' "$out" | tail -1)"; fails=$((fails + 1)); }

if [ "$fails" = 0 ]; then echo "engine-run set-up: all checks passed"; fi
exit $((fails > 0))
