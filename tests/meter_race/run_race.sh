#!/usr/bin/env bash
# Runs the race driver in every mode ROUNDS times; each run must end with exit code 0 and one
# run of results counting each of the 8 threads' outer routine once.
# Called as: bash run_race.sh DRIVER ROUNDS
set -uo pipefail
driver="$1"
rounds="${2:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=0 ${ASAN_OPTIONS:-}"
fails=0
for mode in end halt finish; do
  for i in $(seq "$rounds"); do
    d="$work/$mode.$i"
    mkdir -p "$d"
    timeout 60 "$driver" "$mode" "$d" >"$d/out.log" 2>&1
    rc=$?
    runs=$(grep -c . "$d/race.tx2" 2>/dev/null)
    outer=$(awk -F';' '{ p = $16; sub(/^[+]/, "", p); if (p == 3) print $6 }' "$d/race.txt" 2>/dev/null)
    if [ "$rc" != 0 ] || [ "$runs" != 1 ] || [ "$outer" != 8 ]; then
      echo "FAIL $mode round $i: exit code $rc, $runs run(s), outer routine counted '${outer}' times"
      head -40 "$d/out.log"
      fails=$((fails + 1))
      break
    fi
  done
done
if [ "$fails" -ne 0 ]; then exit 1; fi
echo "all passed"
