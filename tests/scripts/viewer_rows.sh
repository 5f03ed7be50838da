#!/usr/bin/env bash
# The demo's real results through viewer-dump: the details and start-point tables and their
# CSV exports hold the header and one row per routine of the run, no blank rows after them.
# Called as: bash viewer_rows.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
for f in engine-run viewer-dump libticmeter64.so; do [ -e "$bin/$f" ] || { echo "FAIL missing $bin/$f"; exit 1; }; done
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }

p="$work/demo"
bash "$src/scripts/fresh-demo" "$p" >/dev/null || { echo "FAIL fresh-demo"; exit 1; }
mkdir -p "$p/out"
{ echo "[PROFILER]"; echo "PROJEKT=$p/demo.lpr"; echo "EXEPFAD=$p/out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=FPC"; } >"$p/Tallyrun.ini"
"$bin/engine-run" INSTRU 64 "$p/Tallyrun.ini" >"$work/instru.log" 2>&1 || { cat "$work/instru.log"; echo "FAIL instrument"; exit 1; }
(cd "$p" && fpc -B -dPROFILE -Fuout -Flout -FEout '-k-rpath=$ORIGIN' demo.lpr >"$work/fpc.log" 2>&1) ||
  { tail -20 "$work/fpc.log"; echo "FAIL build with PROFILE"; exit 1; }
(cd "$p" && ./out/demo >/dev/null) || { echo "FAIL measured run"; exit 1; }

routines="$(wc -l <"$src/tests/data/demo_calls.txt")"
grid() {  # dump file, grid name: its rows
  awk -v g="## $2" '$0 == g {on = 1; next} /^## / {on = 0} on' "$1"
}
"$bin/viewer-dump" "$p/out/demo.txt" --csv StringGridDet "$work/det.csv" --csv StringGridStart "$work/start.csv" \
  --csv StringGridTTRT "$work/top.csv" >"$work/dump.out" 2>"$work/dump.err" || fail "viewer-dump: $(cat "$work/dump.err")"
[ "$(grid "$work/dump.out" StringGridDet | wc -l)" = $((routines + 1)) ] ||
  fail "details table: $(grid "$work/dump.out" StringGridDet | wc -l) rows for $routines routines"
grid "$work/dump.out" StringGridDet | sed 1d | awk -F'\t' '$4 == "" {bad = 1} END {exit bad}' ||
  fail "details table has a row without a routine"
starts="$(grid "$work/dump.out" StringGridStart | sed 1d | wc -l)"
[ "$starts" -ge 1 ] || fail "no start points"
grid "$work/dump.out" StringGridStart | sed 1d | awk -F'\t' '$4 == "" {bad = 1} END {exit bad}' ||
  fail "start points table has a row without a routine"

# Exports: the header line, then the rows; never a line of separators only.
head -1 "$work/det.csv" | grep -q '^Run;Unit;Class;Method;' || fail "details export header: $(head -1 "$work/det.csv")"
[ "$(wc -l <"$work/det.csv")" = $((routines + 1)) ] || fail "details export: $(wc -l <"$work/det.csv") lines"
[ "$(wc -l <"$work/start.csv")" = $((starts + 1)) ] || fail "start points export: $(wc -l <"$work/start.csv") lines"
[ "$(wc -l <"$work/top.csv")" = 13 ] || fail "top table export: $(wc -l <"$work/top.csv") lines"
for f in det start top; do
  grep -qx ';*' "$work/$f.csv" && fail "$f export has an empty line"
done
[ "$fails" = 0 ] && echo "viewer rows: all checks passed"
exit $((fails > 0))
