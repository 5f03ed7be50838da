#!/usr/bin/env bash
# Instrument and Clean of Free Pascal's packages against merely copying them. Every package of
# a copy of /usr/share/fpcsrc/3.2.2/packages (units .pp renamed .pas) is one project whose
# search path holds its source directories; engine-run instruments and then cleans them all,
# with its real free-space probe and wait. Each round first copies the prepared tree with
# cp -a (the yardstick), then instruments and cleans that copy, so the three timings of a
# round are taken side by side on the same machine load. Prints every round and the median
# ratios. Goal: instrumenting within 3 times the copy (cleaning as well).
# Usage: bash bench/instrument_corpus.sh [BIN_DIR] [ROUNDS] [PACKAGES_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/bin}"
rounds="${2:-3}"
from="${3:-/usr/share/fpcsrc/3.2.2/packages}"
[ -x "$bin/engine-run" ] || { echo "missing $bin/engine-run (build first)"; exit 1; }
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
# all MODE TREE: runs MODE over every project of TREE; prints the sources (units and include
# files) it went through.
all() {
  local mode="$1" tree="$2" name files=0 n
  while read -r name; do
    n=$("$bin/engine-run" "$mode" 64 "$tree/$name/Tallyrun.ini" 2>/dev/null </dev/null | grep -c '^   --- ' || true)
    files=$((files + n))
  done <"$work/projects"
  echo "$files"
}

: >"$work/ratios"
for r in $(seq "$rounds"); do
  tree="$work/copy"
  rm -rf "$tree"
  sync
  t0=$(now); cp -a "$work/pristine" "$tree"; t1=$(now)
  while read -r name; do sed "s|@ROOT@|$tree/|g" "$tree/$name/Tallyrun.tmpl" >"$tree/$name/Tallyrun.ini"; done <"$work/projects"
  t2=$(now); fi=$(all INSTRU "$tree"); t3=$(now)
  fc=$(all CLEAN "$tree"); t4=$(now)
  cp_ms=$(((t1 - t0) / 1000000)); in_ms=$(((t3 - t2) / 1000000)); cl_ms=$(((t4 - t3) / 1000000))
  awk -v r="$r" -v c="$cp_ms" -v i="$in_ms" -v k="$cl_ms" -v fi="$fi" -v fc="$fc" 'BEGIN {
    printf "round %d: cp -a %6d ms   instrument %6d ms (%d sources) x%.2f   clean %6d ms (%d sources) x%.2f\n",
      r, c, i, fi, i / c, k, fc, k / c }'
  awk -v c="$cp_ms" -v i="$in_ms" -v k="$cl_ms" 'BEGIN { print i / c, k / c }' >>"$work/ratios"
done
sort -n -k1 "$work/ratios" | awk '{ a[NR] = $1 } END { m = a[int((NR + 1) / 2)]; printf "median instrument/copy x%.2f (goal: at most x3) %s\n", m, m <= 3 ? "met" : "MISSED" }'
sort -n -k2 "$work/ratios" | awk '{ a[NR] = $2 } END { m = a[int((NR + 1) / 2)]; printf "median clean/copy      x%.2f (goal: at most x3) %s\n", m, m <= 3 ? "met" : "MISSED" }'
