#!/usr/bin/env bash
# The real program on a copy of the demo project: it finds its layouts beside itself, loads
# the project named on the command line, and Instrument runs from the button to the run log.
# Needs a display (the tests run under xvfb-run). Called as: bash gui_program.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
source "$(dirname "$0")/gui_common.bash"
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display (run under xvfb-run -a)"
command -v xdotool >/dev/null || fail "xdotool is missing"

# The program in a directory of its own, so its Kestrin.ini stays out of the build.
prog="$(first_program "$bin")" || fail "no program in $bin"
mkdir -p "$work/bin" "$work/demo"
cp "$prog" "$work/bin/"
cp -r "$bin/ui" "$work/bin/ui"
cp "$src"/examples/demo/*.lpr "$src"/examples/demo/*.pas "$src"/examples/demo/*.inc "$work/demo/"

"$work/bin/$(basename "$prog")" "$work/demo/demo.lpr" >"$work/out" 2>&1 &
pid=$!

win="$(find_window '^Kestrinor(64)? V1\.0$')" || { cat "$work/out"; fail "the main window did not come up with its caption"; }

# The Instrument button (layout: x 261..407, y 411..441).
# Raised first, as a window manager would on a click: a window left by another test may lie there.
xdotool windowraise "$win" windowfocus --sync "$win" 2>/dev/null
xdotool mousemove --sync --window "$win" 330 426 click --delay 100 1
wait_text "$work/demo/profile.log" "methods instrumented !" ||
  { cat "$work/out"; fail "no complete run log after Instrument"; }
head -3 "$work/demo/profile.log" | grep -Eq "^  INSTRU (64|32) $work/demo/Tallyrun.ini$" ||
  fail "run log does not name the settings file: $(head -3 "$work/demo/profile.log")"
grep -q "^PROJEKT=$work/demo/demo.lpr$" "$work/demo/Tallyrun.ini" || fail "project settings not saved"
grep -q "^LASTPROJECT=$work/demo/demo.lpr$" "$work/bin/Kestrin.ini" || fail "Kestrin.ini beside the program not written"
grep -q "{\$IFDEF PROFILE}" "$work/demo/numbers.pas" || fail "numbers.pas not instrumented"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "gui program: all checks passed"
