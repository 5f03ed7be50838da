#!/usr/bin/env bash
# What a run writes besides the sources stays the run's own and inside the project: the run
# log, start-up recovery, Clean and the copies into the output directory never write through a
# link or a second name, nor touch files of kinds no walk processes; a lock file that cannot be
# taken refuses the run, and an empty one left by a killed run does not block the next.
# Every case in a sandbox R with R/proj and R/outside.
# Called as: bash walker_outside.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

hd='{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }'
# outside_sums R : every path below R but outside proj/, with its type, bytes and time.
outside_sums() {
  (cd "$1" && find . -path ./proj -prune -o -print | sort | while read -r f; do
    if [ -L "$f" ]; then echo "L $f -> $(readlink "$f")"
    elif [ -f "$f" ]; then echo "F $f $(stat -c '%s %Y' "$f") $(sha256sum <"$f")"
    else echo "D $f"; fi
  done)
}
# sandbox NAME : a fresh R with a program, a unit and an output directory; sets r, p, o.
sandbox() {
  r="$work/$1"
  p="$r/proj"
  o="$r/outside"
  mkdir -p "$p/out" "$o"
  printf 'program prog;\nbegin\nend.\n' >"$p/prog.lpr"
  printf 'unit u;\ninterface\nimplementation\nprocedure Q;\nbegin\nend;\nend.\n' >"$p/u.pas"
  printf 'precious\n' >"$o/precious.txt"
  touch -d '2001-02-03 04:05:06' "$o/precious.txt"
  settings "$p" "PROJEKT=$p/prog.lpr" "EXEPFAD=$p/out"
}
plain_one_name() { [ -f "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %h "$1")" = 1 ]; }

# --- Files outside the project, reached through a name inside it. Each case: what is made
# in R, and the line the run log must hold ("-" for none).
log_line() { echo "*** The run log $p/profile.log was $1: replaced by a new file, nothing was written through it"; }
cases=(
  "log link|ln -s ../outside/precious.txt proj/profile.log|a symbolic link to ../outside/precious.txt"
  "log dangling link|ln -s ../outside/made.txt proj/profile.log|a symbolic link to ../outside/made.txt"
  "log second name|ln outside/precious.txt proj/profile.log|a file with 2 names"
  "recovery through a dangling link|printf 'x\n' >outside/lib.pas_SAV; ln -s ../outside/lib.pas proj/lib.pas|-"
  "output copy a link|cp $bin/ticlink.pas outside/ticlink.pas; touch -d 2001-02-03 outside/ticlink.pas; ln -s ../../outside/ticlink.pas proj/out/ticlink.pas|-"
  "output copy a second name|cp $bin/ticlive.pas outside/ticlive.pas; touch -d 2001-02-03 outside/ticlive.pas; ln outside/ticlive.pas proj/out/ticlive.pas|-"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r what make line <<<"$c"
  for mode in INSTRU CLEAN; do
    n=$((n + 1))
    sandbox "out$n"
    if [ "$mode" = CLEAN ]; then
      run "out$n-pre" INSTRU "$p"
      rm -f "$p/profile.log" "$p"/out/tic*.pas
    fi
    (cd "$r" && eval "$make")
    outside_sums "$r" >"$work/out$n-before"
    run "out$n" "$mode" "$p"
    outside_sums "$r" >"$work/out$n-after"
    expect_same "$what, $mode: nothing outside changed" "$work/out$n-after" "$work/out$n-before"
    check "$what, $mode: exit code 0" [ "$(cat "$work/out$n.rc")" = 0 ]
    check "$what, $mode: the log is a file of its own" plain_one_name "$p/profile.log"
    expect_same "$what, $mode: the log file holds the log" "$p/profile.log" "$work/out$n.out"
    if [ "$line" != - ]; then
      check "$what, $mode: the log says so" grep -qxF "$(log_line "$line")" "$work/out$n.out"
    fi
    check "$what, $mode: nothing put back outside" absent 'Put back' "$work/out$n.out"
    if [ "$mode" = INSTRU ]; then
      for f in ticlink.pas ticlive.pas; do
        check "$what: $f in the output directory is a plain copy" plain_one_name "$p/out/$f"
      done
    fi
  done
done

# --- Recovery and Clean touch only the kinds of file a walk processes. Each case: a file made
# in the project before the run, for Instrument and for Clean after it; it stays byte for byte.
n=0
no_config() { [ ! -e "$p/config.ini" ] || [ "$(cat "$p/config.ini")" = mine ]; }
for c in "config.ini_SAV|[user]" \
         ".config.ini.kes~0|half of something" \
         "kept-instrumented-copy.txt|$hd"; do
  IFS='|' read -r name text <<<"$c"
  n=$((n + 1))
  sandbox "kind$n"
  [ "$name" = .config.ini.kes~0 ] && printf 'mine\n' >"$p/config.ini"
  printf '%s\nprocedure Kept;\nbegin\nend;\n' "$text" >"$p/$name"
  cp "$p/$name" "$work/kind$n.want"
  for mode in INSTRU CLEAN; do
    run "kind$n-$mode" "$mode" "$p"
    check "$name, $mode: exit code 0" [ "$(cat "$work/kind$n-$mode.rc")" = 0 ]
    check "$name, $mode: left as it was" cmp -s "$p/$name" "$work/kind$n.want"
    check "$name, $mode: nothing made of it" no_config
    check "$name, $mode: not named in the log" absent "$name" "$work/kind$n-$mode.out"
  done
done
# A marked include that no unit reaches is still cleaned (it is a source).
sandbox kindinc
printf 'procedure L;\nbegin\nend;\n' >"$work/lone.inc"
{ echo "$hd"; cat "$work/lone.inc"; } >"$p/lone.inc"
run kindinc CLEAN "$p"
check "a marked include no unit reaches: cleaned" cmp -s "$p/lone.inc" "$work/lone.inc"

# --- A lock file that cannot be taken refuses the run before anything is touched; an empty one
# that no one holds (a run killed before it wrote its text) is taken and removed.
refusal() { echo "Tallyrun: The lock file $p/profile.lck cannot be taken ($1): this run is refused, as another could work on this project at the same time; remove that file and start the run again"; }
n=0
for c in "link|ln -s ../outside/precious.txt proj/profile.lck|it is a symbolic link" \
         "dangling link|ln -s ../outside/lck proj/profile.lck|it is a symbolic link" \
         "directory|mkdir proj/profile.lck|it is a directory" \
         "pipe|mkfifo proj/profile.lck|it is not a plain file"; do
  IFS='|' read -r what make why <<<"$c"
  for mode in INSTRU CLEAN; do
    n=$((n + 1))
    sandbox "lck$n"
    snapshot "$r" "lck$n"
    (cd "$r" && eval "$make")
    run "lck$n" "$mode" "$p"
    check "lock $what, $mode: exit code 1" [ "$(cat "$work/lck$n.rc")" = 1 ]
    expect_lines "lock $what, $mode: the box" "$work/lck$n.err" "$(refusal "$why")"
    check "lock $what, $mode: no log lines" [ ! -s "$work/lck$n.out" ]
    check "lock $what, $mode: left in its place" [ -L "$p/profile.lck" -o -e "$p/profile.lck" ]
    rm -rf "$p/profile.lck"
    expect_snapshot "lock $what, $mode: nothing touched" "$r" "lck$n"
  done
done
for mode in INSTRU CLEAN; do
  sandbox "lck-empty-$mode"
  : >"$p/profile.lck"
  run "lck-empty-$mode" "$mode" "$p"
  check "empty lock, $mode: runs" [ "$(cat "$work/lck-empty-$mode.rc")" = 0 ]
  check "empty lock, $mode: no box" [ ! -s "$work/lck-empty-$mode.err" ]
  check "empty lock, $mode: gone after the run" [ ! -e "$p/profile.lck" ]
done
finish
