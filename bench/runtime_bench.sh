#!/usr/bin/env bash
# Measurement cost benchmark: one call-heavy Pascal program built plain, instrumented through
# engine-run (with PROFILE) and with fpc -pg for gprof, each run several times; prints the
# best times, the slowdown ratios and the cost per call in cycles.
# Usage: bash bench/runtime_bench.sh [BIN_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/bin}"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in engine-run libticmeter64.so ticlink.pas; do
  [ -e "$bin/$f" ] || { echo "missing $bin/$f (build first)"; exit 1; }
done

mk() {  # mk NAME: a fresh copy of the program in $work/NAME
  mkdir -p "$work/$1/out"
  cp "$root/bench/runtime_calls.pas" "$work/$1/calls.lpr"
}
mk plain
mk instru
mk gprof

(cd "$work/plain" && fpc -B -O2 -FEout calls.lpr >build.log)
(cd "$work/gprof" && fpc -B -O2 -pg -FEout calls.lpr >build.log)
d="$work/instru"
printf '[PROFILER]\nPROJEKT=%s/calls.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\nDEFINITIONEN=FPC\n' "$d" "$d" >"$d/Tallyrun.ini"
"$bin/engine-run" INSTRU 64 "$d/Tallyrun.ini" >"$d/instru.log"
(cd "$d" && fpc -B -O2 -dPROFILE -Fuout -Flout -FEout '-k-rpath=$ORIGIN' calls.lpr >build.log)

# The same instrumented program against a library whose routines do nothing: what the inserted
# try/finally frame and the three calls cost by themselves.
mkdir -p "$work/frame/out"
cp "$d/out/calls" "$work/frame/out/"
cat >"$work/frame/stub.c" <<'C'
#include <stdint.h>
void TicStop(void) {}
void TicEnter(void* self, uint32_t entry) { (void)self; (void)entry; }
void TicExit(uint32_t proc) { (void)proc; }
void TicFinish(void) {}
void TicCalibrate(void (*run)(int32_t, int32_t)) { (void)run; }
C
gcc -O2 -shared -fPIC -o "$work/frame/out/libticmeter64.so" "$work/frame/stub.c"

# best NAME: the shortest wall time of $runs runs, in nanoseconds
best() {
  local b=0 t0 t1 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    (cd "$work/$1/out" && ./calls >/dev/null 2>&1)
    t1=$(date +%s%N)
    t=$((t1 - t0))
    if [ "$b" = 0 ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
plain=$(best plain)
instru=$(best instru)
gprof=$(best gprof)
frame=$(best frame)

res="$d/out/calls.txt"
mhz=$(tail -n 1 "$d/out/calls.tx2" | cut -d';' -f2)
run=$(tail -n 1 "$d/out/calls.tx2" | cut -d';' -f1 | tr -d '+-')
calls=$(awk -F';' -v run="$run" '{ r = $1; sub(/^[+]/, "", r); if (r == run) s += $6 } END { print s }' "$res")
costs=$(tail -n 1 "$d/out/calls.tx3" | tr ';' '\n' | grep -E 'ENTERCOST|EXITCOST' | tr '\n' ' ')
(cd "$work/gprof/out" && gprof -b -p calls gmon.out 2>/dev/null | head -12 >"$work/gprof.txt") || true

awk -v p="$plain" -v i="$instru" -v g="$gprof" -v f="$frame" -v mhz="$mhz" -v calls="$calls" -v costs="$costs" 'BEGIN {
  printf "calls per run           %d (measured routines, from the results file)\n", calls
  printf "CPU clock               %d MHz\n", mhz
  printf "plain                   %8.1f ms\n", p / 1e6
  printf "instrumented            %8.1f ms   x%.2f   %6.1f cycles per call   (%s)\n", i / 1e6, i / p, (i - p) / 1e3 * mhz / calls, costs
  printf "  of which the frame     %8.1f ms   x%.2f   %6.1f cycles per call   (inserted try/finally and calls, empty library)\n", f / 1e6, f / p, (f - p) / 1e3 * mhz / calls
  printf "gprof (fpc -pg)         %8.1f ms   x%.2f   %6.1f cycles per call\n", g / 1e6, g / p, (g - p) / 1e3 * mhz / calls
}'
echo "gprof flat profile (its call counts, for comparison):"
cat "$work/gprof.txt"
if [ -x "$bin/bench-runtime-meter" ]; then
  echo "the library alone, called from C++ (no try/finally frame):"
  "$bin/bench-runtime-meter" "$bin"
fi
