#!/usr/bin/env bash
# Instrument and Clean of Free Pascal's packages against merely copying them. Every package of
# a copy of /usr/share/fpcsrc/3.2.2/packages (units .pp renamed .pas) is one project whose
# search path holds its source directories; engine-run instruments and then cleans them all,
# with its real free-space probe and wait. Each round first copies the prepared tree with
# cp -a (the yardstick), then instruments and cleans that copy, so the three timings of a
# round are taken side by side on the same machine load. Prints every round and the median
# ratios. Two yardsticks: cp -a (page cache to page cache, nothing synced) and a durable
# rewrite of every source in place (read, write a new file, fsync, rename: what any rewriter
# must do that never leaves a file half written). The durable rewrite is the floor of the
# engine's own saving; the goal is instrumenting within 3 times it (cleaning as well). Against
# cp -a the ratio is reported too: the per-file fsync alone is several times a cp -a.
# With OLD_BIN_DIR two builds are paired: each round runs both on fresh copies of the tree,
# in turn first (old, new; then new, old), and prints the engine's CPU time (user + system of
# engine-run, instrument and clean) of each, their ratio and each one's instrument/durable
# rewrite ratio (wall time); at the end the medians. The load average is printed with every round: on a busy machine
# only the paired ratio means much.
# Usage: bash bench/instrument_corpus.sh [BIN_DIR] [ROUNDS] [PACKAGES_DIR] [OLD_BIN_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/bin}"
rounds="${2:-3}"
from="${3:-/usr/share/fpcsrc/3.2.2/packages}"
old="${4:-}"
[ -x "$bin/engine-run" ] || { echo "missing $bin/engine-run (build first)"; exit 1; }
[ -z "$old" ] || [ -x "$old/engine-run" ] || { echo "missing $old/engine-run"; exit 1; }
[ -d "$from" ] || { echo "missing $from (Debian's fpc-source-3.2.2)"; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/kes-corpus-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The prepared tree: .pp units as .pas (the walker lists .pas), a project per package.
cp -a "$from" "$work/pristine"
find "$work/pristine" -name '*.pp' -print0 | while IFS= read -r -d '' f; do
  [ -e "${f%.pp}.pas" ] || mv "$f" "${f%.pp}.pas"
done
: >"$work/projects"
for pkg in "$work/pristine"/*/; do
  pkg="${pkg%/}"
  name="$(basename "$pkg")"
  dirs="$(find "$pkg" -name '*.pas' -printf '%h\n' | sort -u | sed "s|^$work/pristine/|@ROOT@|" | tr '\n' ':')"
  [ -n "$dirs" ] || continue
  printf 'program corpusmain;\nbegin\nend.\n' >"$pkg/corpusmain.lpr"
  mkdir -p "$pkg/kes-out"
  # @ROOT@ stands for the tree's root; each round's copy fills in its own.
  { echo "[PROFILER]"; echo "PROJEKT=@ROOT@$name/corpusmain.lpr"; echo "EXEPFAD=@ROOT@$name/kes-out"
    echo "SUCHPFAD=${dirs%:}"; echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64"
    echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=1"; } >"$pkg/Tallyrun.tmpl"
  echo "$name" >>"$work/projects"
done
units=$(find "$work/pristine" -name '*.pas' | wc -l)
bytes=$(du -sb "$work/pristine" | cut -f1)
echo "$(wc -l <"$work/projects") projects, $units units, $((bytes / 1048576)) MiB"

now() { date +%s%N; }
# durable TREE: rewrites every source of TREE in place, synced, as a safe save does.
durable() {
  python3 - "$1" <<'PY'
import os, sys
for d, _, fs in os.walk(sys.argv[1]):
    for f in fs:
        if not f.endswith((".pas", ".inc", ".lpr")):
            continue
        p = os.path.join(d, f)
        with open(p, "rb") as h:
            b = h.read()
        tmp = p + ".bench~"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, b)
        os.fsync(fd)
        os.close(fd)
        os.rename(tmp, p)
PY
}
# all MODE TREE [BIN]: runs MODE over every project of TREE; prints the sources (units and
# include files) it went through.
all() {
  local mode="$1" tree="$2" exe="${3:-$bin}/engine-run" name files=0 n
  while read -r name; do
    n=$("$exe" "$mode" 64 "$tree/$name/Tallyrun.ini" 2>/dev/null </dev/null | grep -c '^   --- ' || true)
    files=$((files + n))
  done <"$work/projects"
  echo "$files"
}

# fresh TREE: a new copy of the prepared tree with its settings files.
fresh() {
  local tree="$1" name
  rm -rf "$tree"
  sync
  cp -a "$work/pristine" "$tree"
  while read -r name; do sed "s|@ROOT@|$tree/|g" "$tree/$name/Tallyrun.tmpl" >"$tree/$name/Tallyrun.ini"; done <"$work/projects"
}
# cpu_ms CMD...: runs CMD (output to $work/out); prints the user + system time of its children
# in ms (bash's time, so engine-run's own CPU and little else).
cpu_ms() {
  local TIMEFORMAT='%3U %3S'
  { time "$@" >"$work/out"; } 2>"$work/time"
  awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$work/time"
}
# side BIN: instrument and clean of a fresh copy with BIN; sets cpu (ms, both) and wall (ms,
# the instrument).
side() {
  local exe="$1" t0 t1 c1 c2
  fresh "$work/copy"
  t0=$(now); c1=$(cpu_ms all INSTRU "$work/copy" "$exe"); t1=$(now); c2=$(cpu_ms all CLEAN "$work/copy" "$exe")
  cpu=$((c1 + c2)); wall=$(((t1 - t0) / 1000000))
}

if [ -n "$old" ]; then
  echo "old: $old"; echo "new: $bin"
  : >"$work/pairs"
  for r in $(seq "$rounds"); do
    fresh "$work/copy"
    t0=$(now); durable "$work/copy"; t1=$(now); du_ms=$(((t1 - t0) / 1000000))
    if [ $((r % 2)) -eq 1 ]; then
      side "$old"; oc=$cpu; ow=$wall; side "$bin"; nc=$cpu; nw=$wall
    else
      side "$bin"; nc=$cpu; nw=$wall; side "$old"; oc=$cpu; ow=$wall
    fi
    load=$(cut -d' ' -f1 /proc/loadavg)
    awk -v r="$r" -v oc="$oc" -v nc="$nc" -v ow="$ow" -v nw="$nw" -v d="$du_ms" -v l="$load" 'BEGIN {
      printf "round %d (load %s): engine CPU old %6d ms  new %6d ms  new/old x%.2f   durable %6d ms  instrument/durable old x%.2f new x%.2f\n",
        r, l, oc, nc, nc / oc, d, ow / d, nw / d
      print nc / oc, ow / d, nw / d, oc, nc >> "'"$work/pairs"'" }'
  done
  for k in 1 2 3 4 5; do
    sort -n -k"$k" "$work/pairs" | awk -v k="$k" '{ a[NR] = $k } END { m[k] = a[int((NR + 1) / 2)]; print m[k] }'
  done | paste -sd' ' | awk '{ printf "median engine CPU new/old x%.2f (old %d ms, new %d ms); instrument/durable rewrite: old x%.2f, new x%.2f\n", $1, $4, $5, $2, $3 }'
  exit 0
fi

: >"$work/ratios"
for r in $(seq "$rounds"); do
  tree="$work/copy"
  rm -rf "$tree"
  sync
  t0=$(now); cp -a "$work/pristine" "$tree"; t1=$(now)
  durable "$tree"; t1d=$(now)
  while read -r name; do sed "s|@ROOT@|$tree/|g" "$tree/$name/Tallyrun.tmpl" >"$tree/$name/Tallyrun.ini"; done <"$work/projects"
  t2=$(now); fi=$(all INSTRU "$tree"); t3=$(now)
  fc=$(all CLEAN "$tree"); t4=$(now)
  cp_ms=$(((t1 - t0) / 1000000)); du_ms=$(((t1d - t1) / 1000000))
  in_ms=$(((t3 - t2) / 1000000)); cl_ms=$(((t4 - t3) / 1000000))
  awk -v r="$r" -v c="$cp_ms" -v d="$du_ms" -v i="$in_ms" -v k="$cl_ms" -v fi="$fi" -v fc="$fc" 'BEGIN {
    printf "round %d: cp -a %6d ms  durable %6d ms  instrument %6d ms (%d sources) x%.2f  clean %6d ms (%d sources) x%.2f (of durable)\n",
      r, c, d, i, fi, i / d, k, fc, k / d }'
  awk -v c="$cp_ms" -v d="$du_ms" -v i="$in_ms" -v k="$cl_ms" 'BEGIN { print i / d, k / d, i / c, k / c }' >>"$work/ratios"
done
median() {  # median COLUMN LABEL GOAL
  sort -n -k"$1" "$work/ratios" | awk -v k="$1" -v l="$2" -v g="$3" '{ a[NR] = $k } END {
    m = a[int((NR + 1) / 2)]; printf "median %-28s x%.2f%s\n", l, m, g == "" ? "" : (m <= g ? " (goal: at most x" g ") met" : " (goal: at most x" g ") MISSED") }'
}
median 1 "instrument/durable rewrite" 3
median 2 "clean/durable rewrite" 3
median 3 "instrument/cp -a" ""
median 4 "clean/cp -a" ""
