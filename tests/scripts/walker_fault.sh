#!/usr/bin/env bash
# Faults in the middle of a file with include files: every file is back as it was before the
# run, byte for byte, and no backup or temporary file is left. A full disk (a small tmpfs,
# when this machine lets us mount one) and the include nesting bound (31 levels).
# Called as: bash walker_fault.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

header=("{\$IFDEF PROFILE} {\$WARNINGS OFF} {\$ENDIF }"
        "{\$IFDEF PROFILE} {    Do not delete previous line(s) !!! } {\$ENDIF }"
        "{\$IFDEF PROFILE} { Otherwise sources can not be cleaned !!! } {\$ENDIF }")

leftovers() { find "$1" -name '*_SAV' -o -name 'R$R$R$*' -o -name '.*kes~*'; }

# --- Include nesting bound: a chain of 31 include files under one unit, both modes.
chain() {  # chain DIR N [FIRST]: FIRST, the first line of each include file (none by default)
  local d="$1" n="$2" first=("${@:3}") i
  crlf "$d/demo.lpr" "program demo;" "begin" "end."
  crlf "$d/u.pas" "${header[@]}" "unit u;" "interface" "implementation" "{\$I i1.inc}" \
    "{\$IFDEF PROFILE} {\$O-} {\$ENDIF }" "end."
  for i in $(seq 1 "$n"); do
    if [ "$i" -lt "$n" ]; then
      crlf "$d/i$i.inc" "${first[@]}" "{ level $i }" "{\$I i$((i + 1)).inc}"
    else
      crlf "$d/i$i.inc" "${first[@]}" "{ level $i }"
    fi
  done
  settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$d"
}

for mode in CLEAN INSTRU; do
  d="$work/deep-$mode"
  mkdir -p "$d"
  chain "$d" 31
  snapshot "$d" "deep-$mode"
  run "deep-$mode" "$mode" "$d"
  # Clean leaves the marked unit as it is: it fails. Instrument leaves an unmarked one.
  want=0
  [ "$mode" = CLEAN ] && want=1
  check "$mode deep: exit code" [ "$(cat "$work/deep-$mode.rc")" = "$want" ]
  rm -f "$d/profile.log" "$d/ticroster.asc" "$d/profile.ini" "$d"/ticli* "$d"/ticbundl.lpk "$d"/libticmeter*
  # The program file itself is instrumented; the unit and its includes must be as before.
  rm -f "$d/demo.lpr" "$work/snap-deep-$mode/demo.lpr"
  expect_snapshot "$mode deep: every file back" "$d" "deep-$mode"
  check "$mode deep: no leftovers" [ -z "$(leftovers "$d")" ]
  check "$mode deep: one line for the bound" [ "$(grep -c '^\*\*\* Include files nested deeper than 30 levels at i31.inc' "$work/deep-$mode.out")" = 1 ]
  check "$mode deep: 31 include lines logged" [ "$(grep -c '^   --- --- ' "$work/deep-$mode.out")" = 30 ]
  check "$mode deep: the walk goes on" grep -q '^ No of errors/warnings: 1$' "$work/deep-$mode.out"
done

# Thirty levels are allowed.
d="$work/thirty"
mkdir -p "$d"
chain "$d" 30 "${header[0]}"
run thirty CLEAN "$d"
check "thirty: cleaned to the bottom" [ "$(cat "$d/i30.inc")" = "$(printf '{ level 30 }\r\n')" ]
check "thirty: cleaned unit" [ "$(head -n 1 "$d/u.pas")" = "$(printf 'unit u;\r')" ]
check "thirty: no errors" absent 'errors/warnings' "$work/thirty.out"

# --- A table bound met inside an include file while instrumenting (51 open conditionals):
# the unit and its include file are put back, the walk goes on with the next file.
d="$work/bound"
mkdir -p "$d"
crlf "$d/demo.lpr" "program demo;" "begin" "end."
crlf "$d/u.pas" "unit u;" "interface" "implementation" "procedure P;" "begin" "end;" "{\$I conds.inc}" "end."
{
  printf 'procedure Q;\r\nbegin\r\nend;\r\n'
  for i in $(seq 1 51); do printf '{$IFDEF X%d}\r\n' "$i"; done
  for i in $(seq 1 51); do printf '{$ENDIF}\r\n'; done
} >"$d/conds.inc"
crlf "$d/v.pas" "unit v;" "interface" "implementation" "procedure R;" "begin" "end;" "end."
settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$d"
snapshot "$d" bound
run bound INSTRU "$d"
check "bound: exit code" [ "$(cat "$work/bound.rc")" = 0 ]
check "bound: unit back" cmp -s "$d/u.pas" "$work/snap-bound/u.pas"
check "bound: include back" cmp -s "$d/conds.inc" "$work/snap-bound/conds.inc"
check "bound: next unit instrumented" grep -q TicEnter "$d/v.pas"
check "bound: no leftovers" [ -z "$(leftovers "$d")" ]
check "bound: one line for it" [ "$(grep -c '^\*\*\* ' "$work/bound.out")" = 1 ]

# --- A full disk while an include file is written.
disk="$work/disk"
mkdir -p "$disk"
if mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; then
  trap 'umount "$disk" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  p="$disk/proj"
  mkdir -p "$p"
  crlf "$p/demo.lpr" "program demo;" "begin" "end."
  crlf "$p/u.pas" "${header[@]}" "unit u;" "interface" "implementation" "{\$I big.inc}" \
    "{\$IFDEF PROFILE} {\$O-} {\$ENDIF }" "end."
  {
    printf '%s\r\n' "${header[0]}"
    for i in $(seq 1 9000); do printf '{ filler line %05d of the include file .......................... }\r\n' "$i"; done
  } >"$p/big.inc"
  settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p"
  snapshot "$p" disk
  run disk CLEAN "$p"
  rm -f "$p/profile.log"
  expect_snapshot "full disk: every file back" "$p" disk
  check "full disk: no leftovers" [ -z "$(leftovers "$p")" ]
  check "full disk: the write failure is logged" grep -q '^\*\*\* Error at writing of big.inc: .*(file put back unchanged)$' "$work/disk.out"
  check "full disk: the run ends at the file" [ "$(tail -n 1 "$work/disk.out")" = "*** Error -1007 at: u.pas" ]
  check "full disk: exit code 1" [ "$(cat "$work/disk.rc")" = 1 ]
  expect_lines "full disk: the box" "$work/disk.err" \
    "Tallyrun: Clean failed: Error -1007 at: u.pas | See the run log $p/profile.log"
  umount "$disk"
else
  echo "SKIP full disk: cannot mount a tmpfs here"
fi
finish
