#!/usr/bin/env bash
# The README's road through the windows, clicked and typed as a user would: the program starts
# on one copy of the demo (as scripts/run does), the user selects another copy, Save Data,
# Instrument, compiles and runs it, Start viewer, selects a second project in between and comes
# back, and Clean, which closes the call graph of the results it deleted. Only the selected
# project changes, and its sources come back byte for byte.
# Needs a display (the tests run under xvfb-run). Called as: bash gui_road.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
source "$(dirname "$0")/gui_common.bash"
fail() {
  echo "FAIL: $*"
  [ -n "${KES_ROAD_SHOT:-}" ] && import -window root "$KES_ROAD_SHOT" 2>/dev/null
  exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no display (run under xvfb-run -a)"
command -v xdotool >/dev/null || fail "xdotool is missing"
command -v fpc >/dev/null || fail "fpc is not installed"

prog="$(first_program "$bin")" || fail "no program in $bin"
mkdir -p "$work/bin"
cp "$prog" "$bin"/libticmeter*.so "$bin"/tic* "$work/bin/" 2>/dev/null
cp -r "$bin/ui" "$work/bin/ui"
bash "$src/scripts/fresh-demo" "$work/started" >/dev/null || fail "fresh-demo"
bash "$src/scripts/fresh-demo" "$work/chosen" >/dev/null || fail "fresh-demo"
started="$work/started" chosen="$work/chosen"
cp -r "$work/started" "$work/started.orig"
cp -r "$work/chosen" "$work/chosen.orig"
demo_before="$(cd "$src" && git status --porcelain -- examples/demo 2>/dev/null)"

widget_dump_module "$src" || fail "build of the widget dump module"
GTK_MODULES="$work/libwidgetdump.so" KES_WIDGET_DUMP="$work/widgets" \
  "$work/bin/$(basename "$prog")" "$started/demo.lpr" >"$work/out" 2>&1 &
pid=$!

main="$(find_window '^Kestrinor(64)? V1\.0$')" || { cat "$work/out"; fail "the main window did not come up"; }
title="$(xdotool getwindowname "$main")"
# Its first activation has loaded the project it was started on.
shows "$title" "entry $started/demo.lpr" || fail "the main window does not show the project it was started on"

# Layout coordinates of the main window's buttons (centres). Each click is followed by a wait
# for what it does.
click() {  # click X Y: on the main window, raised first as a window manager would on a click
  xdotool windowraise "$main" windowfocus --sync "$main" 2>/dev/null
  xdotool mousemove --sync --window "$main" "$1" "$2" click --delay 100 1
}
select_project() {  # select_project PATH: Select Project, type the path into the dialog
  click 521 27
  local d _
  d="$(find_window '^Select Project$')" || fail "no Select Project dialog"
  xdotool windowfocus --sync "$d" 2>/dev/null
  # The location entry, emptied, the path typed.
  xdotool key ctrl+l ctrl+a BackSpace
  xdotool type --delay 5 "$1"
  # What the entry completes after the cursor is dropped, as often as it completes.
  for _ in $(seq 600); do
    shows_now "Select Project" "entry $1" && break
    xdotool key shift+End Delete
    sleep 0.2
  done
  shows_now "Select Project" "entry $1" || fail "the dialog's entry does not show the typed path"
  [ -n "${KES_ROAD_SHOT:-}" ] && import -window root "$KES_ROAD_SHOT.dialog.png"
  xdotool key Return
  window_gone "$d" || fail "the dialog stayed open"
  shows "$title" "entry $1" || fail "the main window does not show the selected project $1"
}
come_back() {  # come_back WINDOW: the user works in another window and comes back
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool windowfocus --sync "$main" 2>/dev/null
}
wait_for() { wait_text "$1" "$2"; }  # wait_for FILE TEXT

select_project "$chosen/demo.lpr"
click 107 426  # Viewer Options, another window to work in
opt="$(find_window '^Viewer Options$')" || fail "no Viewer Options window"
come_back "$opt"
click 214 426  # Save Data
wait_until 120 [ -f "$chosen/Tallyrun.ini" ] || fail "Save Data wrote no Tallyrun.ini beside the chosen project"
wait_text "$work/bin/Kestrin.ini" "^LASTPROJECT=$chosen/demo.lpr$" || fail "LASTPROJECT is not the chosen project"
click 334 426  # Instrument
wait_for "$chosen/profile.log" "methods instrumented !" || { cat "$work/out"; fail "no complete run log for the chosen project"; }
grep -q "TicEnter" "$chosen/numbers.pas" || fail "the chosen project is not instrumented"

(cd "$chosen" && fpc -B -dPROFILE -Fu. -Fl. -FE. '-k-rpath=$ORIGIN' demo.lpr >"$work/fpc.log" 2>&1) ||
  { tail -20 "$work/fpc.log"; fail "build with PROFILE"; }
(cd "$chosen" && ./demo >"$work/run.out") || fail "measured run"
[ -s "$chosen/demo.txt" ] || fail "the measured run wrote no demo.txt"

click 529 426  # Start viewer
viewer="$(find_window '^Kestrinor - Viewer$')" || fail "no viewer window"
# A row of the details table: the call graph of its routine, which shows the results until
# Clean deletes them.
xdotool windowraise "$viewer" 2>/dev/null
xdotool mousemove --sync --window "$viewer" 258 85 click --delay 100 1
graph="$(find_window '^Kestrinor - CallGraph$')" || fail "a row click opened no call graph"

# A second project selected in between, then the first one again.
select_project "$started/demo.lpr"
come_back "$viewer"
select_project "$chosen/demo.lpr"
come_back "$viewer"
rm -f "$chosen/profile.log"
click 444 426  # Clean
wait_for "$chosen/profile.log" "methods instrumented !" || fail "no run log after Clean"
wait_until 120 eval '! grep -q TicEnter "$chosen/numbers.pas"'
window_gone "$graph" || fail "the call graph of the deleted results stayed open"

for f in demo.lpr numbers.pas shapes.pas squares.inc; do
  cmp -s "$chosen/$f" "$work/chosen.orig/$f" || fail "$f of the chosen project did not come back byte for byte"
done
for f in demo.txt demo.tx2 demo.tx3 demo.nev ticlink.pas profile.ini ticroster.asc; do
  [ -e "$chosen/$f" ] && fail "Clean left $f"
done
diff -r "$work/started" "$work/started.orig" >/dev/null || fail "the project the program started on was changed"
[ "$(cd "$src" && git status --porcelain -- examples/demo 2>/dev/null)" = "$demo_before" ] ||
  fail "examples/demo was changed"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "gui road: all checks passed"
