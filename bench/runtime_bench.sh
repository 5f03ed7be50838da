#!/usr/bin/env bash
# Measurement cost and accuracy benchmark. One call-heavy Pascal program is built plain,
# instrumented through engine-run (with PROFILE), instrumented against an empty library (the
# cost of the inserted try/finally frame and calls alone) and with fpc -pg for gprof. The builds
# run paired and interleaved; each prints the cycles of its measured part, read inside the
# process, so the per-call cost is that part's difference to the plain build in the same round,
# and the fixed cost is what the whole process took beyond it. Then: a program of one call
# against its plain build, the calibrated costs over all runs, each routine's share of the run
# against the plain build's (perf's samples, credited to the innermost routine) and gprof's, with
# the self times in all against the plain build's time, the same for a program whose order can
# flip (again with its small routines left out) and for a routine that is slow on a few calls,
# the calibrated costs by CPU, routines of known cost against the average times reported for
# them, a hot loop inside a measured routine against the same loop unmeasured, and the self
# times of a program of many small routines against what its plain build took. It prints the
# load at its start and at its end.
# Usage: bash bench/runtime_bench.sh [BIN_DIR] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/bin}"
rounds="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in engine-run libticmeter64.so ticlink.pas; do
  [ -e "$bin/$f" ] || { echo "missing $bin/$f (build first)"; exit 1; }
done

# instrument NAME SOURCE: $work/NAME/out/NAME built with PROFILE against the library
instrument() {
  local d="$work/$1"
  mkdir -p "$d/out"
  cp "$2" "$d/$1.lpr"
  printf '[PROFILER]\nPROJEKT=%s/%s.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\nDEFINITIONEN=FPC\n' "$d" "$1" "$d" >"$d/Tallyrun.ini"
  "$bin/engine-run" INSTRU 64 "$d/Tallyrun.ini" >"$d/instru.log" || { cat "$d/instru.log"; exit 1; }
  (cd "$d" && fpc -B -O2 -dPROFILE -Fuout -Flout -FEout '-k-rpath=$ORIGIN' "$1.lpr" >build.log) || { cat "$d/build.log"; exit 1; }
}
mkdir -p "$work/plain/out" "$work/gprof/out"
cp "$root/bench/runtime_calls.pas" "$work/plain/calls.lpr"
cp "$root/bench/runtime_calls.pas" "$work/gprof/calls.lpr"
(cd "$work/plain" && fpc -B -O2 -FEout calls.lpr >build.log)
(cd "$work/gprof" && fpc -B -O2 -pg -FEout calls.lpr >build.log)
instrument calls "$root/bench/runtime_calls.pas"
mv "$work/calls" "$work/instru"

# The same instrumented program against a library whose routines do nothing. It needs libc
# named explicitly: without it ld.so fails on it at exit.
mkdir -p "$work/frame/out"
cp "$work/instru/out/calls" "$work/frame/out/"
cat >"$work/frame/stub.c" <<'C'
#include <stdint.h>
void TicStop(void) {}
void TicEnter(void* self, uint32_t entry) { (void)self; (void)entry; }
void TicExit(uint32_t proc) { (void)proc; }
void TicFinish(void) {}
void TicCalibrate(void (*run)(int32_t, int32_t)) { (void)run; }
C
gcc -O2 -shared -fPIC -Wl,--no-as-needed -lc -o "$work/frame/out/libticmeter64.so" "$work/frame/stub.c"

# The cost of one read of the time-stamp counter on this machine.
cat >"$work/tsc.c" <<'C'
#include <stdio.h>
#include <x86intrin.h>
int main(void) {
  double best = 1e9;
  for (int r = 0; r < 20; r++) {
    unsigned long long a = __rdtsc(), s = 0;
    for (int i = 0; i < 10000; i++) s += __rdtsc();
    double c = (double)(__rdtsc() - a) / 10000.0;
    if (c < best) best = c;
    if (s == 1) puts("");
  }
  printf("%.1f\n", best);
  return 0;
}
C
gcc -O2 -o "$work/tsc" "$work/tsc.c"

# one NAME: "inner_cycles wall_ns" of one run of build NAME
one() {
  local t0 t1 out
  t0=$(date +%s%N)
  out=$(cd "$work/$1/out" && ./calls 2>&1) || { echo "$1 failed (exit $?): $out" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(awk '/^cycles/ { print $2 }' <<<"$out") $((t1 - t0))"
}
: >"$work/rounds.txt"
for r in $(seq "$rounds"); do
  # A new order each round, so that no build always runs after the same one.
  case $((r % 4)) in
    0) order="plain instru frame gprof" ;; 1) order="instru plain gprof frame" ;;
    2) order="frame gprof plain instru" ;; *) order="gprof frame instru plain" ;;
  esac
  line="$r"
  for b in $order; do line="$line $b $(one "$b")"; done
  echo "$line" >>"$work/rounds.txt"
done

res="$work/instru/out/calls.txt"
mhz=$(tail -n 1 "$work/instru/out/calls.tx2" | cut -d';' -f2)
run=$(tail -n 1 "$work/instru/out/calls.tx2" | cut -d';' -f1 | tr -d '+-')
calls=$(awk -F';' -v run="$run" '{ r = $1; sub(/^[+]/, "", r); if (r == run) s += $6 } END { print s }' "$res")
costs=$(tail -n 1 "$work/instru/out/calls.tx3" | tr ';' '\n' | grep -E 'ENTERCOST|EXITCOST' | tr '\n' ' ')
tsc=$("$work/tsc")

echo "load at the start      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) on $(nproc) cores"
awk -v mhz="$mhz" -v calls="$calls" -v costs="$costs" -v tsc="$tsc" -v rounds="$rounds" '
function median(a, n,   i, j, t) {
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
  for (k = 2; k < NF; k += 3) { inner[$k] = $(k + 1); wall[$k] = $(k + 2) }
  n++
  for (b in inner) {
    # cycles per call over the plain build of the same round; fixed cost in ms
    if (b != "plain") pc[b, n] = (inner[b] - inner["plain"]) / calls
    fx[b, n] = (wall[b] / 1e6 - inner[b] / mhz / 1e3) - (wall["plain"] / 1e6 - inner["plain"] / mhz / 1e3)
    ms[b, n] = wall[b] / 1e6
  }
}
END {
  printf "calls per run            %d (measured routines, from the results file)\n", calls
  printf "CPU clock                %d MHz; rounds %d, paired and interleaved; medians\n", mhz, rounds
  split("plain instru frame gprof", names, " ")
  label["plain"] = "plain"; label["instru"] = "instrumented"; label["frame"] = "  frame alone"; label["gprof"] = "gprof (fpc -pg)"
  for (i = 1; i <= 4; i++) {
    b = names[i]
    for (r = 1; r <= n; r++) { x[r] = ms[b, r]; y[r] = fx[b, r]; z[r] = pc[b, r] }
    m = median(x, n); f = median(y, n)
    if (b == "plain") printf "%-24s %8.1f ms whole run\n", label[b], m
    else {
      c = median(z, n); if (b == "frame") frame = c; if (b == "instru") per = c
      printf "%-24s %8.1f ms whole run  %6.1f cycles per call  fixed start/end cost %6.1f ms\n", label[b], m, c, f
    }
  }
  printf "library costs noted      %s\n", costs
  printf "floor on this machine    %.1f cycles per call: the inserted frame and calls (%.1f) and two\n", frame + 2 * tsc, frame
  printf "                         clock reads (%.1f each, in a row); the library adds %.1f to it\n", tsc, per - frame - 2 * tsc
  printf "                         (below zero: the readings overlap the work around them)\n"
}' "$work/rounds.txt"

# The fixed cost: a program of one routine called once, profiled against its plain build.
printf 'program tiny;\n{$mode objfpc}\nuses\n  SysUtils;\nprocedure One;\nbegin\nend;\nbegin\n  One;\nend.\n' >"$work/tiny.pas"
mkdir -p "$work/tinyplain/out"
cp "$work/tiny.pas" "$work/tinyplain/tiny.lpr"
(cd "$work/tinyplain" && fpc -B -O2 -FEout tiny.lpr >build.log) || { cat "$work/tinyplain/build.log"; exit 1; }
instrument tiny "$work/tiny.pas"
# The profiled program beside a library that does nothing: the floor that loading the C library
# (the plain program is static) sets on this machine.
mkdir -p "$work/tinylibc/out"
cp "$work/tiny/out/tiny" "$work/tinylibc/out/"
cp "$work/frame/out/libticmeter64.so" "$work/tinylibc/out/"
for r in $(seq 21); do
  for b in tinyplain tinylibc tiny; do
    t0=$(date +%s%N)
    (cd "$work/$b/out" && ./tiny)
    echo "$b $(( ($(date +%s%N) - t0) / 1000 ))"
  done
done | awk '{ v[$1, ++n[$1]] = $2 }
function median(b,   i, j, t, a) {
  for (i = 1; i <= n[b]; i++) a[i] = v[b, i]
  for (i = 2; i <= n[b]; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return a[int((n[b] + 1) / 2)]
}
END {
  p = median("tinyplain"); k = median("tiny"); c = median("tinylibc")
  printf "one call, whole process   plain %.2f ms, profiled %.2f ms: %.2f ms more (medians of %d paired runs)\n", p / 1000, k / 1000, (k - p) / 1000, n["tiny"]
  printf "                          of which the C library and a library doing nothing: %.2f ms; ours: %.2f ms\n", (c - p) / 1000, (k - c) / 1000
}'
# Every run notes the costs it calibrated: their spread over the runs of this benchmark.
cat "$work/instru/out/calls.tx3" "$work/tiny/out/tiny.tx3" | tr -d '\r' | awk -F';' '{
  for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "ENTERCOST" || kv[1] == "EXITCOST") {
    c = kv[1]; x = kv[2] + 0; if (!(c in lo) || x < lo[c]) lo[c] = x; if (!(c in hi) || x > hi[c]) hi[c] = x } }
  runs++ }
END { printf "calibrated costs          ENTERCOST %d to %d, EXITCOST %d to %d cycles over %d runs\n", lo["ENTERCOST"], hi["ENTERCOST"], lo["EXITCOST"], hi["EXITCOST"], runs }'

# shares NAME SOURCE TITLE [FROM=TO ...]: each routine's share of the routines' time in five
# paired runs: the plain build under perf (samples credited to the innermost routine),
# Kestrinor's self times, and gprof's flat profile; medians, in percent of what the measured
# routines took together. FROM=TO books a routine left out of measurement on the measured
# routine that calls it, as Kestrinor does.
shares() {
  local n="$1" src="$2"
  mkdir -p "$work/${n}plain/out" "$work/${n}gprof/out"
  cp "$src" "$work/${n}plain/$n.lpr"
  cp "$src" "$work/${n}gprof/$n.lpr"
  # With its symbols, so that perf can name the routines.
  (cd "$work/${n}plain" && fpc -B -O2 -g -FEout "$n.lpr" >build.log) || { cat "$work/${n}plain/build.log"; exit 1; }
  (cd "$work/${n}gprof" && fpc -B -O2 -pg -FEout "$n.lpr" >build.log) || { cat "$work/${n}gprof/build.log"; exit 1; }
  instrument "$n" "$src"
  local f="$work/$n.shares" r
  : >"$f"
  for r in 1 2 3 4 5; do
    # FPC's symbols: P$PROGRAM_$$_NAME, with the parameter types after a further "$".
    if (cd "$work/${n}plain/out" && perf record -q -F 10000 -o perf.data "./$n" >/dev/null 2>&1); then
      perf report -i "$work/${n}plain/out/perf.data" --no-children --sort sym --stdio 2>/dev/null |
        awk -v r="$r" '$1 ~ /%$/ && $NF ~ /[$][$]_/ { s = $NF; sub(/^.*[$][$]_/, "", s); sub(/[$].*$/, "", s); v = $1; sub(/%/, "", v); print "P", r, toupper(s), v }' >>"$f"
    fi
    # The plain build's measured part, where the program prints it, unsampled.
    (cd "$work/${n}plain/out" && "./$n") | awk -v r="$r" '/^cycles/ { print "C", r, "cycles", $2 }' >>"$f"
    rm -f "$work/$n/out/$n.txt"
    (cd "$work/$n/out" && "./$n" >/dev/null)
    awk -F';' -v r="$r" '{ print "K", r, toupper($4), $10 }' "$work/$n/out/$n.txt" >>"$f"
    (cd "$work/${n}gprof/out" && "./$n" >/dev/null && gprof -b -p "$n" gmon.out 2>/dev/null) |
      awk -v r="$r" '$1 ~ /^[0-9.]+$/ && NF >= 4 && $NF ~ /[$][$]_/ { s = $NF; sub(/^.*[$][$]_/, "", s); sub(/[$].*$/, "", s); print "G", r, toupper(s), $3 }' >>"$f"
  done
  awk -v title="$3" -v merge="${4:-}" '
  BEGIN { nm = split(merge, ms, " "); for (i = 1; i <= nm; i++) { split(ms[i], kv, "="); into[kv[1]] = kv[2] } }
  function median(k, m,   i, j, t, a, c) {
    c = 0; for (i = 1; i <= 5; i++) if ((k, i) in tot && tot[k, i] > 0) a[++c] = 100 * val[k, i, m] / tot[k, i]
    if (c == 0) return -1
    for (i = 2; i <= c; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
  }
  $1 == "K" && !($3 in known) { known[$3] = 1; names[++nn] = $3 }
  { r = $3; if (r in into) r = into[r]; val[$1, $2, r] += $4; raw[NR] = $1 " " $2 " " r " " $4 }
  END {
    for (i = 1; i <= NR; i++) { split(raw[i], x, " "); if (x[3] in known) tot[x[1], x[2]] += x[4] }
    printf "%s: share of the routines'"'"' time, medians of 5 runs (percent)\n", title
    printf "  %-8s %8s %10s %8s %8s\n", "routine", "plain", "Kestrinor", "off by", "gprof"
    worst = 0
    for (s = 1; s <= nn; s++) {
      m = names[s]; p = median("P", m); k = median("K", m); g = median("G", m)
      d = (p >= 0) ? k - p : 0; if (d < 0) d = -d; if (d > worst) worst = d
      ps = "-"; ds = "-"; gs = "-"
      if (p >= 0) { ps = sprintf("%.1f", p); ds = sprintf("%+.1f", k - p) }
      if (g >= 0) gs = sprintf("%.1f", g)
      printf "  %-8s %8s %10.1f %8s %8s\n", m, ps, k, ds, gs
    }
    printf "  largest difference to the plain build: %.1f percentage points\n", worst
    # Where the routines overlap the measurement (a chain of work still in flight while the
    # clock is read), their self times add up to less than the plain build took.
    c = 0
    for (i = 1; i <= 5; i++) if (("C", i, "cycles") in val && val["C", i, "cycles"] > 0) a[++c] = tot["K", i] / val["C", i, "cycles"]
    if (c > 0) {
      for (i = 2; i <= c; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      printf "  self times in all against the plain build'"'"'s time: %.2f (median of %d; 1.00 is exact)\n", c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2, c
    }
  }' "$f"
}
command -v perf >/dev/null || echo "perf is not installed: the plain build's shares are left out"
shares shares "$root/bench/runtime_shares.pas" "leaves of 8 to 4,096 steps, a caller of four small leaves, a recursion"
# The order can flip: small routines and a recursion above the one routine that does the work
# (its chain runs in an unmeasured routine, Chain). Measured again with them left out (between
# //PROFILE-NO and //PROFILE-YES lines), the getter's time is its caller's and Fib's is in none.
shares rank "$root/bench/runtime_rank.pas" "a tiny getter in a loop wrapper, a recursion, one real worker (Crunch)" "CHAIN=CRUNCH"
awk '/^function (Get|Fib)/ { print "//PROFILE-NO"; out = 1 } { print } out && /^end;$/ { print "//PROFILE-YES"; out = 0 }' \
  "$root/bench/runtime_rank.pas" >"$work/rankx.pas"
shares rankx "$work/rankx.pas" "the same with Get and Fib left out of measurement" "CHAIN=CRUNCH GET=LOOP"
shares slowleaf "$root/bench/runtime_slowleaf.pas" "Leaf cheap on most calls and slow on ten of them"
awk -F';' '$4 == "Leaf" { printf "  Leaf: %d calls, slowest %d cycles, own time %d cycles in all\n", $6, $9, $10 }' "$work/slowleaf/out/slowleaf.txt"

# The calibrated costs by CPU: a one-call program pinned to each CPU in turn, three runs each,
# beside a plain loop of stores to a dozen cache lines. Where a CPU's core is shared (a virtual
# machine whose host runs other work beside it), both are slower there while it is shared.
if command -v taskset >/dev/null; then
  printf 'program calib;\nprocedure One;\nbegin\nend;\nbegin\n  One;\nend.\n' >"$work/calib.pas"
  instrument calib "$work/calib.pas"
  cat >"$work/stores.c" <<'C'
#include <stdio.h>
#include <x86intrin.h>
static char buf[1 << 16] __attribute__((aligned(64)));
int main(void) {
  volatile char* p = buf;
  double best = 1e9;
  for (int r = 0; r < 300; r++) {
    unsigned long long a = __rdtsc();
    for (int i = 0; i < 1000; i++)
      for (int l = 0; l < 12; l++) p[l * 320 + (i & 7) * 8] += 1;
    double c = (double)(__rdtsc() - a) / 1000.0;
    if (c < best) best = c;
  }
  printf("%.1f\n", best);
  return 0;
}
C
  gcc -O2 -o "$work/stores" "$work/stores.c"
  echo "calibrated costs by CPU (three pinned runs each) and a plain loop of 12 stores, in cycles:"
  for c in $(seq 0 $(($(nproc --all) - 1))); do
    taskset -c "$c" true 2>/dev/null || continue
    for r in 1 2 3; do
      rm -f "$work/calib/out/calib.tx3"
      (cd "$work/calib/out" && taskset -c "$c" ./calib)
      tr -d '\r' <"$work/calib/out/calib.tx3" | tr ';' '\n' | grep -E '^(ENTERCOST|EXITCOST)=' | tr '=\n' '  '
      echo
    done | awk -v c="$c" -v st="$(taskset -c "$c" "$work/stores")" '{
      for (i = 1; i < NF; i += 2) { k = $i; x = $(i + 1) + 0; if (!(k in lo) || x < lo[k]) lo[k] = x; if (!(k in hi) || x > hi[k]) hi[k] = x } }
      END { printf "  cpu %-3s ENTERCOST %3d to %3d  EXITCOST %3d to %3d  stores %5.1f\n", c, lo["ENTERCOST"], hi["ENTERCOST"], lo["EXITCOST"], hi["EXITCOST"], st }'
  done
fi

# Accuracy: routines of known cost, 100,000 calls each, true cost timed unmeasured in the same run.
instrument sizes "$root/bench/runtime_sizes.pas"
: >"$work/acc.txt"
for r in 1 2 3 4 5; do
  rm -f "$work/sizes/out/sizes.txt"
  (cd "$work/sizes/out" && ./sizes) | awk -v r="$r" '/^true/ { print "T", r, $2, $3 }' >>"$work/acc.txt"
  awk -F';' -v r="$r" '$6 > 0 { print "R", r, $4, $10 / $6 }' "$work/sizes/out/sizes.txt" >>"$work/acc.txt"
done
awk '
$1 == "R" { rep[$2, $3] = $4; next }
{ tru[$2, $3] = $4; if (!($3 in seen)) { seen[$3] = 1; names[++k] = $3 } if ($2 > n) n = $2 }
END {
  print "accuracy: self time of routines of known cost (M: leaves, C: callers of four Leaf calls),"
  print "five runs, true / reported average in cycles:"
  for (s = 1; s <= k; s++) {
    m = names[s]; line = sprintf("  %-5s", m); ok = 0
    for (r = 1; r <= n; r++) {
      t = tru[r, m]; v = rep[r, m]; d = v - t; if (d < 0) d = -d
      lim = t * 0.05; if (lim < 10) lim = 10
      if (d <= lim) ok++
      line = line sprintf("  %6.0f/%-6.0f", t, v)
    }
    printf "%s  within max(10 cycles, 5%%) in %d of %d runs\n", line, ok, n
  }
}' "$work/acc.txt"
# A hot loop inside a measured routine against the same loop unmeasured: the inserted try block
# makes the compiler keep the routine's loop counter and locals in memory. Each build runs
# paired with the other, in turns; the program prints its best round of each routine.
mkdir -p "$work/loopsplain/out"
cp "$root/bench/runtime_loop.pas" "$work/loopsplain/loops.lpr"
(cd "$work/loopsplain" && fpc -B -O2 -FEout loops.lpr >build.log) || { cat "$work/loopsplain/build.log"; exit 1; }
instrument loops "$root/bench/runtime_loop.pas"
: >"$work/loops.txt"
for r in $(seq "$rounds"); do
  if [ $((r % 2)) -eq 0 ]; then order="loopsplain loops"; else order="loops loopsplain"; fi
  for b in $order; do
    if [ "$b" = loops ]; then rm -f "$work/loops/out/loops.txt"; fi
    (cd "$work/$b/out" && ./loops) | awk -v b="$b" '/^percall/ { print b, $2, $3 }' >>"$work/loops.txt"
  done
done
awk -v rounds="$rounds" '
function median(k,   i, j, t, a, c) {
  c = n[k]; for (i = 1; i <= c; i++) a[i] = v[k, i]
  for (i = 2; i <= c; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
}
{ v[$1, $2, ++n[$1, $2]] = $3 }
END {
  e = median("loops" SUBSEP "MEmpty")
  printf "a hot loop inside a measured routine against the same loop unmeasured, cycles per call\n"
  printf "(best of 20 short rounds, medians of %d paired runs of each build):\n", rounds
  printf "  %-11s %8s %11s %9s %12s %7s\n", "leaf", "plain", "unmeasured", "measured", "less empty", "ratio"
  split("512 4096", steps, " ")
  for (i = 1; i <= 2; i++) {
    s = steps[i]
    p = median("loopsplain" SUBSEP "M" s); u = median("loops" SUBSEP "U" s); m = median("loops" SUBSEP "M" s)
    printf "  %-11s %8.0f %11.0f %9.0f %12.0f %7.2f\n", s " steps", p, u, m, m - e, (m - e) / u
  }
  printf "  (unmeasured: the same loop left out of measurement in the profiled build; less empty: the\n"
  printf "  measured leaf less a measured routine with no work, %.0f cycles a call; ratio: less empty\n", e
  printf "  against unmeasured)\n"
}' "$work/loops.txt"

if [ -x "$bin/bench-runtime-meter" ]; then
  echo "the library alone, called from C++ (no try/finally frame):"
  "$bin/bench-runtime-meter" "$bin"
fi

# Totals of a program of many routines: 2,000 small routines called in turn, so that each runs
# from a cold cache, against 4 of them called as often. The self times of a run should add up to
# what the plain build's measured part took.
awk -v n=2000 'BEGIN {
  print "program many;\n{$mode objfpc}\nuses SysUtils;\nvar Sink: QWord;\n//PROFILE-NO\n{$asmmode intel}"
  print "function Cycles: QWord; assembler; nostackframe;\nasm\n  rdtsc\n  shl rdx, 32\n  or rax, rdx\nend;\n//PROFILE-YES"
  for (i = 0; i < n; i++)
    printf "procedure R%d;\nbegin\n  Sink := Sink * %d + %d;\n  if Sink and %d = 0 then Sink := Sink xor %d;\nend;\n", i, 3 + 2 * (i % 7), i, 2 ^ (i % 13), i * 7 + 1
  print "procedure Round;\nbegin"; for (i = 0; i < n; i++) printf "  R%d;\n", i; print "end;"
  print "procedure Few;\nbegin\n  R1; R2; R3; R4;\nend;"
  print "var\n  I: LongInt;\n  T: QWord;\nbegin\n  T := Cycles;\n  if ParamStr(1) = \"few\" then\n    for I := 1 to 500 * 2000 div 4 do Few"
  print "  else\n    for I := 1 to 500 do Round;\n  WriteLn(\"cycles \", Cycles - T, \" \", Sink);\nend."
}' | tr '"' "'" >"$work/many.pas"
mkdir -p "$work/manyplain/out"
cp "$work/many.pas" "$work/manyplain/many.lpr"
(cd "$work/manyplain" && fpc -B -O2 -FEout many.lpr >build.log) || { cat "$work/manyplain/build.log"; exit 1; }
instrument many "$work/many.pas"
echo "self times of a run against the plain build's time (medians of $rounds paired runs; 1.00 is exact):"
for mode in few round; do
  for r in $(seq "$rounds"); do
    p=$(cd "$work/manyplain/out" && ./many "$mode" | awk '{ print $2 }')
    rm -f "$work/many/out/many.txt"
    (cd "$work/many/out" && ./many "$mode" >/dev/null)
    awk -F';' -v p="$p" '{ s += $10 } END { print s / p }' "$work/many/out/many.txt"
  done | sort -n | awk -v mode="$mode" '{ v[NR] = $1 } END {
    if (mode == "few") label = "4 routines, from the cache"; else label = "2,000 routines, each cold"
    printf "  %-28s %.2f times\n", label, v[int((NR + 1) / 2)] }'
done
echo "load at the end        $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) on $(nproc) cores"
