#!/usr/bin/env bash
# The whole road over examples/demo in a temporary copy: instrument through engine-run, compile
# with PROFILE, run twice, read the results through viewer-dump (exact call counts, call lists,
# start points, never-called routines, rising run number), clean, and compile the originals.
# Called as: bash e2e_demo.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
need() { [ -e "$1" ] || { echo "FAIL missing $1"; exit 1; }; }
need "$bin/engine-run"
need "$bin/viewer-dump"
need "$bin/libticmeter64.so"
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }

p="$work/demo"
out="$p/out"
cp -r "$src/examples/demo" "$p"
rm -f "$p/EXPECTED.txt"
mkdir -p "$out"
{ echo "[PROFILER]"; echo "PROJEKT=$p/demo.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=FPC"; } >"$p/Tallyrun.ini"
cp -r "$p" "$work/original"

# The program's own output, built without instrumentation.
mkdir -p "$work/plain" "$work/after"
(cd "$work/original" && fpc -B -FE"$work/plain" demo.lpr >"$work/plain.log" 2>&1) || fail "plain build"
"$work/plain/demo" >"$work/plain.out" || fail "plain run"

"$bin/engine-run" INSTRU 64 "$p/Tallyrun.ini" >"$work/instru.log" 2>&1 || { cat "$work/instru.log"; fail "instrument"; }
grep -q "TicEnter" "$p/numbers.pas" || fail "numbers.pas is not instrumented"
for f in ticlink.pas ticlive.pas ticlive.lfm ticbundl.lpk libticmeter64.so ticroster.asc profile.ini; do
  [ -e "$out/$f" ] || fail "instrumenting did not leave $f in the output directory"
done

(cd "$p" && fpc -B -dPROFILE -Fu"$out" -Fl"$out" -FE"$out" '-k-rpath=$ORIGIN' demo.lpr >"$work/profile.log" 2>&1) \
  || { tail -20 "$work/profile.log"; fail "build with PROFILE"; }
# The library is found beside the program, wherever it is started from.
(cd / && "$out/demo" >"$work/run1.out") || fail "first measured run"
cmp -s "$work/run1.out" "$work/plain.out" || fail "measured run prints something else"
for e in tx2 txt tx3 nev; do [ -s "$out/demo.$e" ] || fail "no demo.$e after the run"; done

# Calls per routine as the viewer shows them: "Unit;Class;Method Calls".
det() {  # det RUN -> sorted rows of the details table
  "$bin/viewer-dump" "$out/demo.txt" --cycles --run "$1" 2>"$work/dump.err" | awk -F'\t' -v run="$1" '
    /^## / { sect = $0; next }
    sect == "## StringGridDet" && $1 == run { gsub(",", "", $6); print $2 ";" $3 ";" $4 " " $6 }' | sort
}
# The call count of every routine of one demo run (examples/demo/EXPECTED.txt, as the viewer names them).
sort "$src/tests/data/demo_calls.txt" >"$work/want_calls"
det 1 >"$work/got_calls1"
diff -u "$work/want_calls" "$work/got_calls1" || fail "call counts of run 1"

"$bin/viewer-dump" "$out/demo.txt" --cycles 2>/dev/null | awk '/^## NeverCalled/ { on = 1; next } /^## / { on = 0 } on && NF' \
  | tr '\t' ';' >"$work/got_nev"
printf 'Numbers;---;NeverCalled\n' >"$work/want_nev"
diff -u "$work/want_nev" "$work/got_nev" || fail "never-called list"

"$bin/viewer-dump" "$out/demo.txt" --cycles 2>/dev/null | awk -F'\t' '/^## / { sect = $0; next }
  sect == "## StringGridStart" && $1 == "1" { print $2 ";" $3 ";" $4 }' | sort >"$work/got_start"
sort >"$work/want_start" <<'WANT'
Numbers;---;DigitSum
Numbers;---;FINALIZATION
Numbers;---;Factorial
Numbers;---;INITIALIZATION
Numbers;---;SumTo#2
Numbers;---;CompilerName
Shapes;---;FINALIZATION
Shapes;---;INITIALIZATION
demo;---;Report
demo;---;ShowShapes
squares.inc;---;SumOfSquares
WANT
diff -u "$work/want_start" "$work/got_start" || fail "start points"

# Call lists of run 1 from the results file: "caller -> callee calls", from both ends.
edges() {  # edges FIELD_SET(callers|callees)
  awk -F';' -v which="$1" '
    { run = $1; sub(/^[+]/, "", run); if (run != "1") next
      n = $16; sub(/^[+]/, "", n); name[n] = $2 "." $3 "." $4; line[n] = $0 }
    END {
      for (n in line) {
        split(line[n], f, ";"); i = 17
        nc = f[i++]; for (k = 0; k < nc; k++) { if (which == "callers") e[f[i] " " n] = f[i + 1]; i += 3 }
        nd = f[i++]; for (k = 0; k < nd; k++) { if (which == "callees") e[n " " f[i]] = f[i + 1]; i += 3 }
      }
      for (k in e) { split(k, ab, " "); print name[ab[1]] " -> " name[ab[2]] " " e[k] }
    }' "$out/demo.txt" | sort
}
sort >"$work/want_edges" <<'WANT'
Numbers.---.Factorial -> Numbers.---.Factorial 9
Numbers.---.SumTo#2 -> Numbers.---.SumTo 4
Numbers.---.DigitSum -> Numbers.---.DigitSum(LastDigit) 5
squares.inc.---.SumOfSquares -> squares.inc.---.Square 4
demo.---.ShowShapes -> Shapes.TSquare.Create 3
demo.---.ShowShapes -> Shapes.TCircle.Create 2
demo.---.ShowShapes -> Shapes.TShape.Describe 5
demo.---.ShowShapes -> Shapes.TShape.Destroy 5
Shapes.TSquare.Create -> Shapes.TShape.Create 3
Shapes.TCircle.Create -> Shapes.TShape.Create 2
Shapes.TShape.Describe -> Shapes.TSquare.Area 3
Shapes.TShape.Describe -> Shapes.TCircle.Area 2
WANT
edges callees >"$work/got_callees"
edges callers >"$work/got_callers"
diff -u "$work/want_edges" "$work/got_callees" || fail "callees of run 1"
diff -u "$work/want_edges" "$work/got_callers" || fail "callers of run 1"
grep -q '^+1;Numbers;---;Factorial;.*;+[0-9]*;' "$out/demo.txt" || fail "Factorial is not marked recursive"

# A second run: the run number rises, run 1 stays, the counts are the same.
"$out/demo" >/dev/null || fail "second measured run"
[ "$(grep -c . "$out/demo.tx2")" = 2 ] || fail "run header file does not hold two runs"
head -c 2 <(sed -n 2p "$out/demo.tx2") | grep -q '^2;' || fail "second run is not run 2: $(sed -n 2p "$out/demo.tx2")"
det 2 >"$work/got_calls2"
diff -u "$work/want_calls" "$work/got_calls2" || fail "call counts of run 2"
det 1 | cmp -s - "$work/got_calls1" || fail "run 1 changed after run 2"

"$bin/engine-run" CLEAN 64 "$p/Tallyrun.ini" >"$work/clean.log" 2>&1 || { cat "$work/clean.log"; fail "clean"; }
for f in demo.lpr numbers.pas shapes.pas squares.inc; do
  cmp -s "$p/$f" "$work/original/$f" || fail "$f differs from the original after Clean"
done
for f in ticlink.pas ticlive.pas ticlive.lfm ticbundl.lpk libticmeter64.so ticroster.asc profile.ini demo.txt demo.tx2 demo.tx3 demo.nev; do
  [ -e "$out/$f" ] && fail "Clean left $out/$f"
done
(cd "$p" && fpc -B -FE"$work/after" demo.lpr >"$work/after.log" 2>&1) || fail "build of the cleaned sources"
"$work/after/demo" | cmp -s - "$work/plain.out" || fail "cleaned program prints something else"

if [ "$fails" -ne 0 ]; then echo "$fails failure(s)"; exit 1; fi
echo "all passed"
