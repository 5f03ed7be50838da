#!/usr/bin/env bash
# The main window's "?" button hands GuideKNR.pdf beside the program to xdg-open as one
# argument, with no shell in between: the program lies in a directory whose name a shell would
# split and expand. When the opener fails or is missing, a box names the file for the user to
# open by hand. Needs a display (the tests run under xvfb-run).
# Called as: bash guide_button.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
source "$(dirname "$0")/gui_common.bash"
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display (run under xvfb-run -a)"
prog="$(first_program "$bin")" || fail "no program in $bin"
dir="$work/my guide \$(touch $work/expanded); x"
guide="$dir/GuideKNR.pdf"
mkdir -p "$dir" "$work/path" "$work/demo"
cp "$prog" "$dir/"
cp -r "$bin/ui" "$dir/ui"
cp "$src"/examples/demo/*.lpr "$src"/examples/demo/*.pas "$src"/examples/demo/*.inc "$work/demo/"
: >"$guide"
# The program finds on its path only the word-size query and the openers put there below.
ln -s "$(command -v getconf)" "$work/path/getconf"
# opener EXIT_CODE: an xdg-open that notes its arguments, one a line, and ends so; only shell
# built-ins, as the program's path holds no other tools.
opener() {
  cat >"$work/path/xdg-open" <<SH
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$work/opened"
[ "$1" = 0 ] || echo "xdg-open: no method available for opening '\$1'" >&2
exit $1
SH
  chmod +x "$work/path/xdg-open"
}
widget_dump_module "$src" || fail "build of the widget dump module"

opener 0
PATH="$work/path" GTK_MODULES="$work/libwidgetdump.so" KES_WIDGET_DUMP="$work/widgets" \
  "$dir/$(basename "$prog")" "$work/demo/demo.lpr" >"$work/out" 2>&1 &
pid=$!
win="$(find_window '^Kestrinor(64)? V1\.0$')" || { cat "$work/out"; fail "the main window did not come up"; }
press() {  # the "?" button (layout: x 12..42, y 411..441)
  xdotool windowraise "$win" windowfocus --sync "$win" 2>/dev/null
  xdotool mousemove --sync --window "$win" 25 426 click --delay 100 1
}

# The opener works: it gets the path as one argument, and no box comes.
press
wait_until 120 [ -s "$work/opened" ] || fail "xdg-open was not started"
[ "$(cat "$work/opened")" = "$guide" ] || fail "xdg-open got: $(cat "$work/opened")"
[ -e "$work/expanded" ] && fail "a shell expanded the path"

# It fails (exit status 3, its reason on standard error only), then it is not there at all:
# each time a box names the guide's file. A box from the good opener above would stand first.
for case in failing missing; do
  rm -f "$work/opened"
  if [ "$case" = failing ]; then opener 3; else rm "$work/path/xdg-open"; fi
  press
  box="$(find_window '^Kestrinor$')" || fail "$case opener: no box"
  [ "$case" = failing ] && { [ -s "$work/opened" ] || fail "the failing opener was not started"; }
  shows Kestrinor "label $guide" || fail "$case opener: the box does not name $guide"
  [ "$(xdotool search --onlyvisible --name '^Kestrinor$' | wc -l)" = 1 ] || fail "$case opener: more than one box"
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
  window_gone "$box" || fail "$case opener: the box stayed open"
done
echo "guide button: all checks passed"
