#!/usr/bin/env bash
# Free Pascal's zlib port as shipped (paszlib: units in the compiler's default mode, with no mode
# directive, and ones in other modes) with its example program: instrumented through engine-run,
# built with PROFILE against our measurement files, it must print what the plain build prints and
# write results that viewer-dump loads with the example's routines; Clean must then give every
# file of the tree back byte for byte.
# Called as: bash corpus_paszlib.sh BIN_DIR SOURCE_DIR
NEEDS=packages/paszlib/examples/example.pas
source "$(dirname "$0")/corpus_common.bash"

z="$work/paszlib"
cp -a "$fpcsrc/packages/paszlib" "$z"
chmod -R u+w "$z"
cp -a "$z" "$work/original"
out="$work/out"
mkdir -p "$out"
{ echo "[PROFILER]"; echo "PROJEKT=$z/examples/example.pas"; echo "EXEPFAD=$out"
  echo "SUCHPFAD=$z/src"; echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64"
  echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=0"; } >"$work/Tallyrun.ini"

# build DIR [FPC OPTIONS...]: the example from the tree at $z into DIR/example.
build() {
  local u="$1"; shift
  rm -rf "$work/units" && mkdir -p "$work/units"
  (cd "$z/examples" && fpc -B -Fu../src -Fi../src -FU"$work/units" -FE"$u" "$@" example.pas) >"$u.log" 2>&1
}
mkdir -p "$work/plain"
build "$work/plain" || { tail -5 "$work/plain.log"; fail "plain build"; }
(cd "$work" && "$work/plain/example" >"$work/plain.out" 2>&1) || fail "plain run"

"$tool" INSTRU 64 "$work/Tallyrun.ini" >"$work/instru.log" 2>&1
rc=$?; [ "$rc" = 0 ] || { tail -20 "$work/instru.log"; fail "instrumenting ended with $rc"; }
n=$(sed -n 's/^ \([0-9]*\)  methods instrumented !.*/\1/p' "$work/instru.log")
[ "${n:-0}" -gt 100 ] || fail "too few routines instrumented: ${n:-none}"
grep '^\*\*\*' "$work/instru.log" | head -5 && fail "the log names files it gave up"
# zbase.pas names no mode: the default mode lacks exceptions, which the measured bodies need.
grep -q 'MODESWITCH EXCEPTIONS' "$z/src/zbase.pas" || fail "the mode-less zbase.pas got no exceptions switch"

build "$out" -dPROFILE -Fu"$out" -Fl"$out" '-k-rpath=$ORIGIN' \
  || { grep -E "Error|Fatal" "$out.log" | head -5; fail "build with PROFILE"; }
if [ -x "$out/example" ]; then
  (cd "$work" && "$out/example" >"$work/profile.out" 2>&1) || fail "measured run"
  cmp -s "$work/plain.out" "$work/profile.out" || { diff "$work/plain.out" "$work/profile.out" | head -5; fail "the measured run prints something else"; }
  "$bin/viewer-dump" "$out/example.txt" >"$work/view.txt" 2>&1 || fail "viewer-dump could not load the results"
  for r in adler32 gzopen deflate inflate; do
    grep -qP "^1\t[^\t]*\t[^\t]*\t$r\t" "$work/view.txt" || fail "no measured line for $r"
  done
fi

"$tool" CLEAN 64 "$work/Tallyrun.ini" >"$work/clean.log" 2>&1
rc=$?; [ "$rc" = 0 ] || { tail -20 "$work/clean.log"; fail "cleaning ended with $rc"; }
rm -f "$z/examples/profile.log"
if ! diff -r "$work/original" "$z" >"$work/diff.txt"; then
  fail "Clean did not give the tree back byte for byte: $(grep -c '^diff\|^Only\|^Binary' "$work/diff.txt") file(s)"
  head -20 "$work/diff.txt"
fi

[ "$fails" = 0 ] && echo "paszlib passed: $n routines"
exit $((fails > 0))
