#!/usr/bin/env bash
# engine-run killed with SIGKILL at random moments and while a backup exists: after every kill
# each source name exists and holds the text from before the run or the run's complete new
# text, and a following Clean gives every original back byte for byte.
# Called as: bash walker_kill.sh BIN_DIR SOURCE_DIR   (KES_KILL_SEED=n repeats a sequence)
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

seed="${KES_KILL_SEED:-$$}"
RANDOM=$seed
echo "seed $seed"

p="$work/proj"
mkdir -p "$p/out" "$p/inc"
crlf "$p/demo.lpr" "program demo;" "uses u01, u02;" "begin" "end."
# Units with a few routines; every third one pulls in an include file of the search path.
for i in $(seq -w 1 10); do
  lines=("unit u$i;" "interface" "implementation")
  if [ $((10#$i % 3)) = 0 ]; then
    lines+=("{\$I part$i.inc}")
    crlf "$p/inc/part$i.inc" "procedure Inc$i;" "begin" "  WriteLn('inc $i');" "end;"
  fi
  for r in 1 2 3; do lines+=("procedure P${i}_$r;" "var x: Integer;" "begin" "  x := $r;" "end;"); done
  lines+=("end.")
  crlf "$p/u$i.pas" "${lines[@]}"
done
# One big unit, so that a kill often lands while a file is in work.
{
  printf 'unit big;\r\ninterface\r\nimplementation\r\n'
  for r in $(seq 1 3000); do printf 'procedure B%d;\r\nbegin\r\n  Inc(Counter);\r\nend;\r\n' "$r"; done
  printf 'end.\r\n'
} >"$p/big.pas"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out" "SUCHPFAD=$p/inc"
snapshot "$p" orig

sources() { (cd "$1" && find . -name '*.pas' -o -name '*.lpr' -o -name '*.inc' | sort); }
sources "$p" >"$work/names.txt"

# The run's stamp differs from run to run: compare texts with it taken out.
norm() { sed -E 's/ or \$[0-9A-F]{8}\)/ or STAMP)/g' "$1"; }
# snapnorm DIR NAME : normalised copies of the sources of DIR.
snapnorm() {
  local f
  rm -rf "$work/norm-$2"
  while read -r f; do
    mkdir -p "$(dirname "$work/norm-$2/$f")"
    if [ -e "$1/$f" ]; then norm "$1/$f" >"$work/norm-$2/$f"; fi
  done <"$work/names.txt"
}

# The complete new texts: one whole Instrument run (its time bounds the kill delays).
start=$(date +%s%N)
run full INSTRU "$p"
took=$((($(date +%s%N) - start) / 1000000))
check "full instrument run" grep -q 'methods instrumented' "$work/full.out"
check "full instrument run without errors" absent 'errors/warnings' "$work/full.out"
snapnorm "$p" instrumented
run fullclean CLEAN "$p"
rm -f "$p/profile.log"
expect_snapshot "instrument and clean give every file back" "$p" orig
echo "one run: $took ms"

# delay : sleeps a random time within one whole run.
delay() {
  local ms=$(( (RANDOM * 32768 + RANDOM) % took ))
  sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
}

# kill_run MODE HOW : starts a run and kills it; HOW "time" after a random delay within one
# run, "backup" at the first moment after such a delay that a backup name exists.
kill_run() {
  local mode="$1" how="$2" pid
  "$tool" "$mode" 64 "$p/Tallyrun.ini" >"$work/kill.out" 2>&1 &
  pid=$!
  delay
  if [ "$how" = backup ]; then
    while kill -0 "$pid" 2>/dev/null; do
      compgen -G "$p/*_SAV" >/dev/null && break
      compgen -G "$p/inc/*_SAV" >/dev/null && break
    done
  fi
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# after_kill K MODE : every name exists and holds its text from before the run or the new one.
after_kill() {
  local k="$1" mode="$2" f want
  snapnorm "$p" now
  while read -r f; do
    if [ ! -e "$p/$f" ]; then
      echo "FAIL kill $k ($mode): $f is missing$( [ -e "$p/${f}_SAV" ] && echo ' (only its backup exists)')"
      fails=$((fails + 1))
      continue
    fi
    if [ "$mode" = INSTRU ]; then want="$work/norm-instrumented/$f"; else want="$work/snap-orig/$f"; fi
    if ! cmp -s "$work/norm-now/$f" "$work/norm-before/$f" && ! cmp -s "$work/norm-now/$f" "$want"; then
      echo "FAIL kill $k ($mode): $f holds neither its old nor its new text"
      diff "$want" "$work/norm-now/$f" | head -6
      fails=$((fails + 1))
    fi
  done <"$work/names.txt"
}

# clean_check K : a whole Clean gives every original back.
clean_check() {
  run "clean$1" CLEAN "$p"
  check "kill $1: clean exit code" [ "$(cat "$work/clean$1.rc")" = 0 ]
  rm -f "$p/profile.log"
  expect_snapshot "kill $1: clean gives every file back" "$p" orig
}

kills=40
for k in $(seq 1 $kills); do
  mode=INSTRU
  [ $((k % 4)) = 0 ] && mode=CLEAN
  how=time
  [ $((k % 2)) = 0 ] && how=backup
  snapnorm "$p" before
  kill_run "$mode" "$how"
  after_kill "$k" "$mode"
  # A Clean after every eighth kill (the last one too); the others go on from the state the
  # kill left.
  if [ $((k % 8)) = 0 ]; then clean_check "$k"; fi
  [ "$fails" -gt 20 ] && break
done
check "no backup left after the last clean" [ -z "$(find "$p" -name '*_SAV')" ]
finish
