#!/usr/bin/env bash
# Free Pascal's rtl-generics as shipped (generic types in {$mode delphi}, their methods written
# with type parameters and specialised in the program), used by a small program of lists, a sort
# and a dictionary: instrumented through engine-run, built with PROFILE against our measurement
# files, it prints what the plain build prints and writes results with the generic methods
# measured; Clean then gives every file back byte for byte.
# Called as: bash corpus_rtlgenerics.sh BIN_DIR SOURCE_DIR
NEEDS=packages/rtl-generics/src/generics.collections.pas
source "$(dirname "$0")/corpus_common.bash"

p="$work/proj"
mkdir -p "$p"
cp -a "$fpcsrc/packages/rtl-generics" "$p/rtl-generics"
chmod -R u+w "$p"
cat >"$p/main.lpr" <<'PAS'
program main;
{$mode delphi}
uses Generics.Collections, Generics.Defaults;
var L: TList<Integer>; D: TDictionary<string, Integer>; A: TArray<Integer>; i: Integer;
begin
  L := TList<Integer>.Create;
  for i := 5 downto 1 do L.Add(i);
  L.Sort;
  A := L.ToArray;
  WriteLn(Length(A), ' ', A[0], ' ', A[4]);
  D := TDictionary<string, Integer>.Create;
  D.Add('a', 1);
  WriteLn(D['a']);
  D.Free;
  L.Free;
end.
PAS
cp -a "$p" "$work/original"
out="$work/out"
mkdir -p "$out"
g="$p/rtl-generics/src"
{ echo "[PROFILER]"; echo "PROJEKT=$p/main.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD=$g:$g/inc"
  echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64"; echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"
  echo "ONLINE=0"; } >"$work/Tallyrun.ini"

build() {  # build DIR [FPC OPTIONS...]
  local u="$1"; shift
  rm -rf "$work/units" && mkdir -p "$work/units" "$u"
  (cd "$p" && fpc -B -Fu"$g" -Fi"$g/inc" -FU"$work/units" -FE"$u" "$@" main.lpr) >"$u.log" 2>&1
}
build "$work/plain" || { tail -5 "$work/plain.log"; fail "plain build"; }
"$work/plain/main" >"$work/plain.out" 2>&1 || fail "plain run"

"$tool" INSTRU 64 "$work/Tallyrun.ini" >"$work/instru.log" 2>&1 || { tail -10 "$work/instru.log"; fail "instrumenting"; }
n=$(sed -n 's/^ \([0-9]*\)  methods instrumented !.*/\1/p' "$work/instru.log")
[ "${n:-0}" -gt 300 ] || fail "too few routines instrumented: ${n:-none}"
grep '^\*\*\*' "$work/instru.log" | head -5 && fail "the log names files it gave up"

build "$out" -dPROFILE -Fu"$out" -Fl"$out" '-k-rpath=$ORIGIN' \
  || { grep -E "Error|Fatal" "$out.log" | head -5; fail "build with PROFILE"; }
if [ -x "$out/main" ]; then
  (cd "$work" && "$out/main" >"$work/profile.out" 2>&1) || fail "measured run"
  cmp -s "$work/plain.out" "$work/profile.out" || { diff "$work/plain.out" "$work/profile.out" | head -5; fail "the measured run prints something else"; }
  "$bin/viewer-dump" "$out/main.txt" >"$work/view.txt" 2>&1 || fail "viewer-dump could not load the results"
  grep -qP "^1\tGenerics.Collections\tTCustomList<T>\tGetCount\t" "$work/view.txt" || fail "a generic method was not measured"
fi

"$tool" CLEAN 64 "$work/Tallyrun.ini" >"$work/clean.log" 2>&1 || { tail -10 "$work/clean.log"; fail "cleaning"; }
rm -f "$p/profile.log"
if ! diff -r "$work/original" "$p" >"$work/diff.txt"; then
  fail "Clean did not give the tree back byte for byte"; head -20 "$work/diff.txt"
fi
[ "$fails" = 0 ] && echo "rtl-generics passed: $n routines"
exit $((fails > 0))
