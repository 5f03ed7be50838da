#!/usr/bin/env bash
# The 32-bit road over examples/demo in a temporary copy: the i386 engine-run instruments with
# word size 32, the Free Pascal cross compiler builds the demo with PROFILE against the i386
# libticmeter.so, the program runs under qemu-i386, the i386 viewer core reads the results with
# the demo's known call counts, each viewer refuses the other word size's run header, and Clean
# gives the sources back byte for byte.
# Called as: bash e2e_demo_i386.sh BIN_DIR SOURCE_DIR; KES_I386_BIN names the i386 build's bin
# directory (set by ctest; exit code 77, skipped, when there is no i386 build).
set -uo pipefail
bin="$1"
src="$2"
i386="${KES_I386_BIN:-}"
fpc386="${KES_FPC386:-/usr/local/lib/kestrinor/fpc-i386/fpc386}"
[ -n "$i386" ] && [ -x "$i386/engine-run" ] || { echo "skipped: no i386 build"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
need() { [ -e "$1" ] || { echo "FAIL missing $1 (scripts/setup prepares it)"; exit 1; }; }
for f in "$i386/engine-run" "$i386/viewer-dump" "$i386/libticmeter.so" "$bin/Kestrinor" "$bin/libticmeter.so" \
  "$bin/viewer-dump" "$fpc386" /usr/bin/qemu-i386; do need "$f"; done
q() { /usr/bin/qemu-i386 "$@"; }
elf_class() { od -An -tx1 -j4 -N1 "$1" | tr -d ' '; }  # 01 for 32-bit, 02 for 64-bit
for f in "$bin/Kestrinor" "$bin/libticmeter.so"; do
  [ "$(elf_class "$f")" = 01 ] || fail "$f is not a 32-bit program"
done
cmp -s "$bin/libticmeter.so" "$i386/libticmeter.so" || fail "the libticmeter.so beside Kestrinor is not the i386 build's"

p="$work/demo"
out="$p/out"
cp -r "$src/examples/demo" "$p"
rm -f "$p/EXPECTED.txt"
mkdir -p "$out"
{ echo "[PROFILER]"; echo "PROJEKT=$p/demo.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=FPC"; } >"$p/Tallyrun.ini"
cp -r "$p" "$work/original"

mkdir -p "$work/plain" "$work/after"
(cd "$work/original" && "$fpc386" -B -FE"$work/plain" demo.lpr >"$work/plain.log" 2>&1) || { cat "$work/plain.log"; fail "plain i386 build"; }
q "$work/plain/demo" >"$work/plain.out" || fail "plain i386 run"

q "$i386/engine-run" INSTRU 32 "$p/Tallyrun.ini" >"$work/instru.log" 2>&1 || { cat "$work/instru.log"; fail "instrument"; }
grep -q "^  INSTRU 32 $p/Tallyrun.ini$" "$p/profile.log" || fail "run log does not name word size 32"
grep -q "^ 22  methods instrumented !$" "$p/profile.log" || fail "run log: $(tail -3 "$p/profile.log")"
for f in ticlink.pas ticlive.pas ticlive.lfm libticmeter.so ticroster.asc profile.ini; do
  [ -e "$out/$f" ] || fail "instrumenting did not leave $f in the output directory"
done
[ -e "$out/libticmeter64.so" ] && fail "the 32-bit run copied the 64-bit library"

(cd "$p" && "$fpc386" -B -dPROFILE -Fu"$out" -Fl"$out" -FE"$out" '-k-rpath=$ORIGIN' demo.lpr >"$work/profile.log" 2>&1) \
  || { tail -20 "$work/profile.log"; fail "i386 build with PROFILE"; }
[ "$(elf_class "$out/demo")" = 01 ] || fail "the profiled demo is not a 32-bit program"
(cd / && q "$out/demo" >"$work/run1.out") || fail "measured run"
cmp -s "$work/run1.out" "$work/plain.out" || fail "measured run prints something else"
for e in tx2 txt tx3 nev; do [ -s "$out/demo.$e" ] || fail "no demo.$e after the run"; done
head -n 1 "$out/demo.tx2" | grep -q ';;' && fail "the 32-bit run header holds ';;': $(head -n 1 "$out/demo.tx2")"

det() {  # det VIEWER_DUMP... -> sorted "Unit;Class;Method Calls" rows of run 1
  "$@" "$out/demo.txt" --cycles --run 1 2>"$work/dump.err" | awk -F'\t' '
    /^## / { sect = $0; next }
    sect == "## StringGridDet" && $1 == "1" { gsub(",", "", $6); print $2 ";" $3 ";" $4 " " $6 }' | sort
}
# The call count of every routine of one demo run (examples/demo/EXPECTED.txt, as the viewer names them).
sort "$src/tests/data/demo_calls.txt" >"$work/want_calls"
det q "$i386/viewer-dump" >"$work/got_calls"
diff -u "$work/want_calls" "$work/got_calls" || fail "call counts read by the i386 viewer"
q "$i386/viewer-dump" "$out/demo.txt" --cycles 2>/dev/null | awk '/^## NeverCalled/ { on = 1; next } /^## / { on = 0 } on && NF' \
  | tr '\t' ';' >"$work/got_nev"
[ "$(cat "$work/got_nev")" = "Numbers;---;NeverCalled" ] || fail "never-called list: $(cat "$work/got_nev")"

# Each viewer refuses the other word size: the 64-bit one these results, the i386 one the same
# results with the run header the 64-bit library writes (one separator doubled).
status() { "$@" --cycles 2>/dev/null | sed -n 's/^RTLabel: //p'; }
[ "$(status "$bin/viewer-dump" "$out/demo.txt")" = " Data from 32 bit version of Brennick" ] ||
  fail "64-bit viewer on 32-bit results: $(status "$bin/viewer-dump" "$out/demo.txt")"
mkdir "$work/as64"
cp "$out"/demo.txt "$out"/demo.tx3 "$out"/demo.nev "$work/as64/"
sed '1s/;/;;/2' "$out/demo.tx2" >"$work/as64/demo.tx2"
[ "$(status q "$i386/viewer-dump" "$work/as64/demo.txt")" = " Data from 64 bit version of Brennick" ] ||
  fail "i386 viewer on 64-bit results: $(status q "$i386/viewer-dump" "$work/as64/demo.txt")"
# Apart from the separator both builds read the same run alike, times in every unit included.
for unit in var us ms s; do
  q "$i386/viewer-dump" "$out/demo.txt" --unit "$unit" >"$work/v32" 2>&1
  "$bin/viewer-dump" "$work/as64/demo.txt" --unit "$unit" >"$work/v64" 2>&1
  diff -u "$work/v64" "$work/v32" >"$work/vdiff" || { head -20 "$work/vdiff"; fail "the viewer builds differ (unit $unit)"; }
done

q "$i386/engine-run" CLEAN 32 "$p/Tallyrun.ini" >"$work/clean.log" 2>&1 || { cat "$work/clean.log"; fail "clean"; }
for f in demo.lpr numbers.pas shapes.pas squares.inc; do
  cmp -s "$p/$f" "$work/original/$f" || fail "$f differs from the original after Clean"
done
for f in ticlink.pas ticlive.pas ticlive.lfm libticmeter.so ticroster.asc profile.ini demo.txt demo.tx2 demo.tx3 demo.nev; do
  [ -e "$out/$f" ] && fail "Clean left $out/$f"
done
(cd "$p" && "$fpc386" -B -FE"$work/after" demo.lpr >"$work/after.log" 2>&1) || fail "i386 build of the cleaned sources"
q "$work/after/demo" | cmp -s - "$work/plain.out" || fail "cleaned program prints something else"

if [ "$fails" -ne 0 ]; then echo "$fails failure(s)"; exit 1; fi
echo "all passed"
