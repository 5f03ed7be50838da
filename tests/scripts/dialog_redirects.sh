#!/usr/bin/env bash
# A console program with dialog routines of its own (overloads with an open array second, three
# arguments) and one with the component library's argument list: instrumented, it compiles with
# PROFILE against the real measurement unit, prints what the plain build prints, and cleaning
# gives every file back.
# Called as: bash dialog_redirects.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
for f in engine-run ticlink.pas ticlive.pas libticmeter64.so; do [ -e "$bin/$f" ] || { echo "FAIL missing $bin/$f"; exit 1; }; done
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }

p="$work/proj"
out="$p/out"
cp -r "$src/tests/data/dialogs" "$p"
mkdir -p "$out"
{ echo "[PROFILER]"; echo "PROJEKT=$p/dialogs.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=FPC"; } >"$p/Tallyrun.ini"
cp -r "$p" "$work/original"

mkdir -p "$work/plain"
(cd "$work/original" && fpc -B -FE"$work/plain" dialogs.lpr >"$work/plain.log" 2>&1) || fail "plain build"
"$work/plain/dialogs" >"$work/plain.out" 2>&1 || fail "plain run"

"$bin/engine-run" INSTRU 64 "$p/Tallyrun.ini" >"$work/instru.log" 2>&1 || { cat "$work/instru.log"; fail "instrument"; }
grep -q "Ticlink.MessageDlg('console'" "$p/dialogs.lpr" || fail "the call with the library's arguments is not redirected"
grep -q "Ticlink.MessageDlg" "$p/dlgown.pas" "$p/dlguse.pas" && fail "a call of the program's own dialog routines was redirected"

if (cd "$p" && fpc -B -dPROFILE -Fu"$out" -Fl"$out" -FE"$out" '-k-rpath=$ORIGIN' dialogs.lpr >"$work/profile.log" 2>&1); then
  "$out/dialogs" >"$work/profile.out" 2>&1 || fail "the PROFILE build failed to run"
  cmp -s "$work/plain.out" "$work/profile.out" || { fail "the PROFILE build prints other output"; diff "$work/plain.out" "$work/profile.out"; }
  [ -s "$out/dialogs.txt" ] || fail "no results written"
else
  grep -E "Error|Fatal" "$work/profile.log" | head; fail "build with PROFILE"
fi

"$bin/engine-run" CLEAN 64 "$p/Tallyrun.ini" >"$work/clean.log" 2>&1 || fail "clean"
for f in "$work/original"/*.pas "$work/original"/*.lpr; do
  cmp -s "$f" "$p/$(basename "$f")" || fail "$(basename "$f") is not given back by cleaning"
done

[ "$fails" = 0 ] && echo "dialog redirects passed"
exit $((fails > 0))
