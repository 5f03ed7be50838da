#!/usr/bin/env bash
# Runs started at once: on one project, on two projects that share a search directory, and on
# a project whose lock file cannot be taken. Each run either ends with exit code 0 or is
# refused with exit code 1 and its one box; none leaves a temporary file, none meets another's
# backup, and a Clean afterwards gives every source back byte for byte. A directory that another
# run may write refuses the run as well (held here by hand, as a run holds it).
# Called as: bash walker_races.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

sb="$work/R"
lib="$sb/lib"
mkdir -p "$lib"
# project NAME : a program, two units and an include of the shared directory.
project() {
  local d="$sb/$1"
  mkdir -p "$d/out"
  crlf "$d/$1.lpr" "program $1;" "uses u$1, shared;" "begin" "end."
  { printf 'unit u%s;\r\ninterface\r\nimplementation\r\n{$I common.inc}\r\n' "$1"
    for i in $(seq 1 200); do printf 'procedure P%d;\r\nbegin\r\n  WriteLn(%d);\r\nend;\r\n' "$i" "$i"; done
    printf 'end.\r\n'; } >"$d/u$1.pas"
  settings "$d" "PROJEKT=$d/$1.lpr" "EXEPFAD=$d/out" "SUCHPFAD=$lib"
}
{ printf 'unit shared;\r\ninterface\r\nimplementation\r\n'
  for i in $(seq 1 300); do printf 'procedure S%d;\r\nbegin\r\nend;\r\n' "$i"; done
  printf 'end.\r\n'; } >"$lib/shared.pas"
crlf "$lib/common.inc" "procedure C;" "begin" "end;"
project p1
project p2
snapshot "$sb" orig

held_box() { echo "Tallyrun: Another run (Instrument or Clean) is working on this project: this one is refused; start it again when that one has ended (lock file $1/profile.lck)"; }
dir_box() { echo "Tallyrun: Another run (Instrument or Clean) is working on $1, where this run may write too: this one is refused; start it again when that one has ended"; }

# at_once ROUND SPEC... : starts one run per SPEC ("MODE:PROJECT") at the same moment, waits
# for all; then checks each outcome.
at_once() {
  local round="$1"; shift
  local i=0 spec pids=()
  for spec in "$@"; do
    i=$((i + 1))
    ( "$tool" "${spec%%:*}" 64 "$sb/${spec#*:}/Tallyrun.ini" >"$work/$round-$i.out" 2>"$work/$round-$i.err"
      echo $? >"$work/$round-$i.rc" ) &
    pids+=($!)
  done
  wait "${pids[@]}"
  local ok=0
  i=0
  for spec in "$@"; do
    i=$((i + 1))
    local rc err d="$sb/${spec#*:}"
    rc="$(cat "$work/$round-$i.rc")"
    err="$(cat "$work/$round-$i.err")"
    if [ "$rc" = 0 ]; then
      ok=$((ok + 1))
      check "$round run $i ($spec): no box" [ -z "$err" ]
    elif [ "$rc" = 1 ]; then
      check "$round run $i ($spec): refused with its box" \
        test "$err" = "$(held_box "$d")" -o "$err" = "$(dir_box "$lib")"
      check "$round run $i ($spec): refused before its log" [ ! -s "$work/$round-$i.out" ]
    else
      echo "FAIL $round run $i ($spec): exit code $rc"; fails=$((fails + 1))
    fi
    check "$round run $i: no backup met" absent 'Backup file exists already' "$work/$round-$i.out"
    check "$round run $i: no failing file" absent '^\*\*\* Error' "$work/$round-$i.out"
  done
  check "$round: one run at least went ahead" [ "$ok" -gt 0 ]
  check "$round: no temporary file, backup or probe left" \
    [ -z "$(find "$sb" -name '.*kes~*' -o -name '*_SAV' -o -name 'R$R$R$*' -o -name profile.lck)" ]
}

at_once same INSTRU:p1 INSTRU:p1 INSTRU:p1 CLEAN:p1 INSTRU:p1 CLEAN:p1
at_once shared INSTRU:p1 INSTRU:p2 INSTRU:p1 INSTRU:p2 INSTRU:p1 INSTRU:p2
at_once mixed CLEAN:p1 INSTRU:p2 CLEAN:p2 INSTRU:p1 CLEAN:p1 CLEAN:p2
for d in p1 p2; do
  run "final-$d" CLEAN "$sb/$d"
  rm -f "$sb/$d/profile.log"
done
rm -f "$work/snap-orig"/p?/profile.log
expect_snapshot "all given back" "$sb" orig

# A lock file that cannot be taken: every run is refused, none goes ahead unlocked.
mkdir "$sb/p1/profile.lck"
pids=()
for i in 1 2 3 4 5 6; do
  ( "$tool" INSTRU 64 "$sb/p1/Tallyrun.ini" >"$work/dir-$i.out" 2>"$work/dir-$i.err"; echo $? >"$work/dir-$i.rc" ) &
  pids+=($!)
done
wait "${pids[@]}"
for i in 1 2 3 4 5 6; do
  check "lock directory, run $i: refused" [ "$(cat "$work/dir-$i.rc")" = 1 ]
  check "lock directory, run $i: its box" grep -qF "cannot be taken (it is a directory)" "$work/dir-$i.err"
done
rmdir "$sb/p1/profile.lck"
expect_snapshot "lock directory: nothing touched" "$sb" orig

# Another run's hold on a directory, as a run keeps it: exclusive on each directory it may
# write, shared on those above. Each case: the lock held and whether a run of p2 goes ahead.
for c in "the shared directory written|-x|$lib|$lib" \
         "below the shared directory written|-s|$lib|$lib" \
         "above the shared directory written|-x|$sb|$sb" \
         "beside the shared directory written|-s|$sb|-"; do
  IFS='|' read -r what how dir busy <<<"$c"
  exec 8<"$dir"
  flock "$how" -n 8 || { echo "FAIL $what: cannot hold the lock"; fails=$((fails + 1)); }
  run "hold" INSTRU "$sb/p2"
  exec 8<&-
  if [ "$busy" = - ]; then
    check "$what: runs" [ "$(cat "$work/hold.rc")" = 0 ]
    run "hold-clean" CLEAN "$sb/p2"
  else
    check "$what: refused" [ "$(cat "$work/hold.rc")" = 1 ]
    expect_lines "$what: the box" "$work/hold.err" "$(dir_box "$busy")"
  fi
  rm -f "$sb/p2/profile.log"
  expect_snapshot "$what: all as before" "$sb" orig
done
finish
