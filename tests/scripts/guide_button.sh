#!/usr/bin/env bash
# The main window's "?" button hands GuideKNR.pdf beside the program to xdg-open as one
# argument, with no shell in between: the program lies in a directory whose name a shell would
# split and expand. Needs a display (the tests run under xvfb-run).
# Called as: bash guide_button.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
source "$(dirname "$0")/gui_common.bash"
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display (run under xvfb-run -a)"
prog="$(first_program "$bin")" || fail "no program in $bin"
dir="$work/my guide \$(touch $work/expanded); x"
mkdir -p "$dir" "$work/path" "$work/demo"
cp "$prog" "$dir/"
cp -r "$bin/ui" "$dir/ui"
cp "$src"/examples/demo/*.lpr "$src"/examples/demo/*.pas "$src"/examples/demo/*.inc "$work/demo/"
: >"$dir/GuideKNR.pdf"
# A document opener that notes what it was given, one argument a line.
cat >"$work/path/xdg-open" <<SH
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$work/opened"
SH
chmod +x "$work/path/xdg-open"

PATH="$work/path:$PATH" "$dir/$(basename "$prog")" "$work/demo/demo.lpr" >"$work/out" 2>&1 &
pid=$!
win="$(find_window '^Kestrinor(64)? V1\.0$')" || { cat "$work/out"; fail "the main window did not come up"; }
# The "?" button (layout: x 12..42, y 411..441).
xdotool mousemove --sync --window "$win" 25 426 click --delay 100 1
wait_until 120 [ -s "$work/opened" ]
[ -s "$work/opened" ] || fail "xdg-open was not started"
[ "$(cat "$work/opened")" = "$dir/GuideKNR.pdf" ] || fail "xdg-open got: $(cat "$work/opened")"
[ -e "$work/expanded" ] && fail "a shell expanded the path"
echo "guide button: all checks passed"
