#!/usr/bin/env bash
# A real program no one here wrote, as shipped: Free Pascal's ppudump (a ".pp" program with ".pp"
# units, built from the compiler's own units). Instrumented through engine-run with the compiler
# directories on the search path, built with PROFILE against our measurement files, it must print
# exactly what the plain build prints for a .ppu file and write its results; Clean must then give
# every file of the tree back byte for byte. The files given up must be the ones listed in
# tests/data/corpus/ppudump.given-up.
# Called as: bash corpus_ppudump.sh BIN_DIR SOURCE_DIR
NEEDS=compiler/utils/ppuutils/ppudump.pp
source "$(dirname "$0")/corpus_common.bash"
source "$(dirname "$0")/given_up.bash"
ppu="$(ls /usr/lib/*/fpc/3.2.2/units/*/rtl/system.ppu 2>/dev/null | head -1)"
[ -n "$ppu" ] || { echo "FAIL no system.ppu to dump"; exit 1; }

c="$work/compiler"
cp -a "$fpcsrc/compiler" "$c"
chmod -R u+w "$c"
cp -a "$c" "$work/original"
out="$work/out"
mkdir -p "$out"
{ echo "[PROFILER]"; echo "PROJEKT=$c/utils/ppuutils/ppudump.pp"; echo "EXEPFAD=$out"
  echo "SUCHPFAD=$c:$c/generic"
  echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64 GENERIC_CPU"
  echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=0"; } >"$work/Tallyrun.ini"

# build DIR [FPC OPTIONS...]: ppudump from the tree at $c into DIR/ppudump, its units in DIR/units.
build() {
  local u="$1"; shift
  rm -rf "$u/units" && mkdir -p "$u/units"
  (cd "$c/utils" && fpc -B -dGENERIC_CPU -Fu../generic -Fu.. -Fi.. -FU"$u/units" -FE"$u" "$@" ppuutils/ppudump.pp) \
    >"$u.log" 2>&1
}
build "$work/plain" || { tail -5 "$work/plain.log"; fail "plain build"; }
"$work/plain/ppudump" "$ppu" >"$work/plain.out" 2>&1 || fail "plain run"

"$tool" INSTRU 64 "$work/Tallyrun.ini" >"$work/instru.log" 2>&1
rc=$?; [ "$rc" = 0 ] || { tail -20 "$work/instru.log"; fail "instrumenting ended with $rc"; }
n=$(sed -n 's/^ \([0-9]*\)  methods instrumented !.*/\1/p' "$work/instru.log")
[ "${n:-0}" -gt 100 ] || fail "too few routines instrumented: ${n:-none}"
grep -q TicEnter "$c/utils/ppuutils/ppudump.pp" || fail "the .pp program file was not instrumented"
grep -q TicEnter "$c/utils/ppuutils/ppuout.pp" || fail "a .pp unit was not instrumented"
given_up_note ppudump "$work/instru.log" "$c"
given_up_check ppudump

build "$out" -dPROFILE -Fu"$out" -Fl"$out" '-k-rpath=$ORIGIN' \
  || { grep -E "Error|Fatal" "$out.log" | head -5; fail "build with PROFILE"; }
if [ -x "$out/ppudump" ]; then
  (cd "$work" && "$out/ppudump" "$ppu" >"$work/profile.out" 2>&1) || fail "measured run"
  cmp -s "$work/plain.out" "$work/profile.out" || { diff "$work/plain.out" "$work/profile.out" | head -5; fail "the measured run prints something else"; }
  [ -s "$out/ppudump.txt" ] || fail "no results written"
fi

"$tool" CLEAN 64 "$work/Tallyrun.ini" >"$work/clean.log" 2>&1
rc=$?; [ "$rc" = 0 ] || { tail -20 "$work/clean.log"; fail "cleaning ended with $rc"; }
rm -f "$c/utils/ppuutils/profile.log"
if ! diff -r "$work/original" "$c" >"$work/diff.txt"; then
  fail "Clean did not give the tree back byte for byte: $(grep -c '^diff\|^Only\|^Binary' "$work/diff.txt") file(s)"
  head -20 "$work/diff.txt"
fi

[ "$fails" = 0 ] && echo "ppudump passed: $n routines"
exit $((fails > 0))
