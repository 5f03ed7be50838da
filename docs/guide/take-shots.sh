#!/usr/bin/env bash
# Pictures of the windows for the user guide, taken from the bundled demo's real results:
# the built program runs on a copy of the demo under Xvfb, is driven by xdotool like a user
# would drive it (Instrument, compile, run, Start viewer, the viewer's buttons), and every
# window is taken with ImageMagick's import. Usage: take-shots.sh BIN_DIR SOURCE_DIR OUT_DIR
set -uo pipefail
if [ -z "${DISPLAY:-}" ]; then
  source "$(dirname "$0")/../../tests/scripts/own_display.bash"
  own_display bash "$0" "$@"
  exit $?
fi
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
mkdir -p "$3"
out="$(cd "$3" && pwd)"
source "$src/tests/scripts/gui_common.bash"
fail() { echo "take-shots: $*" >&2; exit 1; }
for tool in xdotool import fpc; do command -v "$tool" >/dev/null || fail "$tool is missing"; done

prog="$(first_program "$bin")" || fail "no program in $bin"
mkdir -p "$work/bin" "$work/demo/out"
cp "$prog" "$bin"/ticlink.pas "$bin"/ticlive.pas "$bin"/ticlive.lfm "$bin"/ticbundl.lpk "$work/bin/"
cp "$bin"/libticmeter*.so "$work/bin/"
cp -r "$bin/ui" "$work/bin/ui"
cp "$src"/examples/demo/*.lpr "$src"/examples/demo/*.pas "$src"/examples/demo/*.inc "$work/demo/"
p="$work/demo"
{ echo "[PROFILER]"; echo "PROJEKT=$p/demo.lpr"; echo "EXEPFAD=$p/out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=FPC"; } >"$p/Tallyrun.ini"

# shot WINDOW NAME: the picture, taken once the window is drawn (more than one colour) and two
# pictures of it in a row are the same.
shot() {
  local _
  import -window "$1" "PPM:$work/before.ppm" 2>/dev/null
  for _ in $(seq 300); do
    sleep 0.2
    import -window "$1" "PPM:$work/now.ppm" 2>/dev/null && cmp -s "$work/now.ppm" "$work/before.ppm" &&
      [ "$(identify -format %k "$work/now.ppm" 2>/dev/null)" -gt 1 ] && break
    mv -f "$work/now.ppm" "$work/before.ppm" 2>/dev/null
  done
  import -window "$1" "$work/raw.png" && convert "$work/raw.png" -alpha off -depth 8 -type TrueColor \
    -interlace none "PNG24:$out/$2.png" || fail "no picture of $2"
}
click() {  # window id, x, y
  xdotool mousemove --sync --window "$1" "$2" "$3" click --delay 100 1
}

"$work/bin/$(basename "$prog")" "$p/demo.lpr" >"$work/prog.out" 2>&1 &
pid=$!
main="$(find_window '^Kestrinor(64)? V1\.0$')" || { cat "$work/prog.out"; fail "no main window"; }
shot "$main" main-window
click "$main" 330 426  # Instrument
wait_text "$p/profile.log" "methods instrumented !" || fail "Instrument did not finish"
log="$(find_window 'Log')" || fail "no log window"
# Tall enough for every line of the run log: a list scrolled to its end would show its top
# line cut in half.
rows="$(wc -l < "$p/profile.log")"
xdotool windowsize --sync "$log" 399 $((rows * 25 + 70))
shot "$log" log-window
(cd "$p" && fpc -B -dPROFILE -Fuout -Flout -FEout '-k-rpath=$ORIGIN' demo.lpr >"$work/fpc.log" 2>&1) ||
  { cat "$work/fpc.log"; fail "the instrumented demo did not compile"; }
(cd "$p/out" && ./demo >/dev/null) || fail "the measured run failed"
xdotool windowmove --sync "$log" 820 620
click "$main" 550 426  # Start viewer
view="$(find_window 'Viewer$')" || fail "no viewer window"
xdotool windowmove --sync "$view" 0 0
shot "$view" viewer-window
click "$view" 258 85  # a row of the details table: its call graph and critical path
cg="$(find_window 'CallGraph$')" || fail "no call graph window"
crit="$(find_window '^Critical Path$')" || fail "no critical path window"
xdotool windowmove --sync "$cg" 0 0
xdotool windowmove --sync "$crit" 900 0
shot "$cg" call-graph-window
shot "$crit" critical-path-window
xdotool windowmove --sync "$cg" 490 455
xdotool windowmove --sync "$crit" 1100 300
click "$view" 614 312  # Browser
tree="$(find_window 'Browser')" || fail "no browser window"
xdotool windowmove --sync "$tree" 900 0
shot "$tree" browser-window
xdotool windowmove --sync "$tree" 1100 600
click "$view" 114 437  # Not called Methods
nev="$(find_window 'Never called')" || fail "no never-called window"
xdotool windowmove --sync "$nev" 900 0
shot "$nev" never-called-window
xdotool windowmove --sync "$nev" 1100 650
xdotool windowmove --sync "$view" 0 530
click "$main" 103 426  # Viewer Options
opt="$(find_window 'Options')" || fail "no options window"
xdotool windowmove --sync "$opt" 620 0
shot "$opt" options-window
xdotool windowmove --sync "$opt" 1100 700
# Results of sources instrumented at different times carry "+" in their run field: the
# viewer then warns in a window of its own, which is taken last (it waits for its OK).
sed -i '1s/^/+/' "$p/out/demo.tx2"
click "$main" 550 426  # Start viewer
warn="$(find_window 'Time stamp warning$')" || fail "no time-stamp warning"
xdotool windowmove --sync "$warn" 620 0
shot "$warn" time-stamp-warning
echo "take-shots: pictures in $out"
