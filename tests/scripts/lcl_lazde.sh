#!/usr/bin/env bash
# Lazarus' documentation editor lazde as shipped (lazarus-src: .pp form units with their .lfm
# files, units that declare MessageDlg overloads of their own) over the whole road: the user's
# Profile build mode added to its .lpi, instrumented, built with lazbuild and PROFILE, started
# under the virtual X server and ended by SIGTERM, its results loaded by viewer-dump with the
# main form's start-up routines measured, and Clean giving every source back byte for byte.
# Called as: bash lcl_lazde.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/lcl_common.bash"

from="$(ls -d /usr/lib/lazarus/*/doceditor 2>/dev/null | head -1)"
[ -n "$from" ] || { echo "FAIL Lazarus' doceditor (lazarus-src-2.2) is not installed"; exit 1; }
p="$work/lazde"
out="$p/out"
cp -r "$from" "$p"
chmod -R u+w "$p"
rm -rf "$p/lib"
mkdir -p "$out"
# The user's own step: a build mode that compiles with PROFILE into the output directory.
add_profile_mode "$p/lazde.lpi" lazde
[ $? = 0 ] || fail "the build mode could not be added"
cp -r "$p" "$work/orig"
{ echo "[PROFILER]"; echo "PROJEKT=$p/lazde.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=LCL LCLGTK2 FPC UNIX LINUX CPU64 CPUX86_64"; echo "INITIALISIERUNG=1"
  echo "LOKALEPROZ=1"; echo "ONLINE=0"; } >"$p/Tallyrun.ini"

"$bin/engine-run" INSTRU 64 "$p/Tallyrun.ini" >"$work/instru.log" 2>&1 || { tail -5 "$work/instru.log"; fail "instrument"; }
grep '\*\*\*' "$work/instru.log" && fail "the log names files it gave up"
n=$(sed -n 's/^ \([0-9]*\)  methods instrumented !.*/\1/p' "$work/instru.log")
[ "${n:-0}" -gt 200 ] || fail "too few routines instrumented: ${n:-none}"
grep -q TicEnter "$p/frmmain.pp" || fail "the .pp form unit was not instrumented"
for f in "$work/orig"/*.lfm "$work/orig"/*.lpi; do cmp -s "$f" "$p/$(basename "$f")" || fail "$(basename "$f") was changed"; done
if (cd "$p" && lazb -B --bm=Profile lazde.lpi >"$work/build.log" 2>&1); then
  (cd "$out" && exec ./lazde >"$work/run.out" 2>&1) & pid=$!
  # Its start-up routines have run once its main form is shown.
  find_window "^lazde$" >/dev/null || fail "no main window: $(cat "$work/run.out")"
  kill -TERM $pid
  wait $pid
  [ $? = 143 ] || fail "the program did not end by SIGTERM: $(cat "$work/run.out")"
  details "$out/lazde.txt" >"$work/got"
  for r in "FrmMain;TMainForm;ApplyOptions 1" "FrmMain;TMainForm;BuildReopenList 1"; do
    grep -qx "$r" "$work/got" || fail "not measured as expected: $r"
  done
else
  grep -E "Error|Fatal" "$work/build.log" | head; fail "build with PROFILE"
fi

"$bin/engine-run" CLEAN 64 "$p/Tallyrun.ini" >"$work/clean.log" 2>&1 || fail "clean"
rm -rf "$p/lib" "$p/profile.log" "$p/Tallyrun.ini"
# lazde.res is lazbuild's product, made again from the .lpi by every build.
if ! diff -r -x out -x lazde.res "$work/orig" "$p" >"$work/diff.txt"; then
  fail "Clean did not give the sources back byte for byte"; head -20 "$work/diff.txt"
fi
[ "$fails" = 0 ] && echo "lazde passed: $n routines"
exit $((fails > 0))
