#!/usr/bin/env bash
# The i386 program Kestrinor under qemu-i386 on a copy of the demo project: its main window comes
# up with the 32-bit caption, the Instrument button reads "Instrument (32 bit)" where the system
# reports a word size of 32, and the button runs the engine with word size 32, which copies the
# 32-bit measurement library. A small GTK module loaded into the program reports the window
# titles and button labels. Needs a display (the tests run under xvfb-run).
# Called as: bash gui_i386.sh BIN_DIR SOURCE_DIR; KES_I386_BIN names the i386 build's bin
# directory (set by ctest; exit code 77, skipped, when there is no i386 build).
set -uo pipefail
bin="$1"
src="$2"
[ -n "${KES_I386_BIN:-}" ] && [ -x "$bin/Kestrinor" ] || { echo "skipped: no i386 build"; exit 77; }
source "$(dirname "$0")/gui_common.bash"
fail() { echo "FAIL: $*"; [ -f "$work/out" ] && cat "$work/out"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display (run under xvfb-run -a)"
command -v xdotool >/dev/null || fail "xdotool is missing"
[ -x /usr/bin/qemu-i386 ] || fail "qemu-i386 is missing (scripts/setup installs it)"

gtk_flags="$(PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig pkg-config --cflags --libs gtk+-2.0)" ||
  fail "no i386 GTK development files"
# shellcheck disable=SC2086
gcc -m32 -shared -fPIC -w -o "$work/libwidgetdump.so" "$src/tests/scripts/widget_dump.c" $gtk_flags ||
  fail "i386 build of the widget dump module"

mkdir -p "$work/bin" "$work/demo" "$work/sys"
cp "$bin/Kestrinor" "$bin/libticmeter.so" "$bin"/ticlink.pas "$bin"/ticlive.pas "$bin"/ticlive.lfm "$work/bin/"
cp -r "$bin/ui" "$work/bin/ui"
cp "$src"/examples/demo/*.lpr "$src"/examples/demo/*.pas "$src"/examples/demo/*.inc "$work/demo/"
# An i386 system's getconf reports 32; this machine's is the amd64 one.
printf '#!/bin/sh\n[ "$1" = LONG_BIT ] && echo 32\n' >"$work/sys/getconf"
chmod +x "$work/sys/getconf"

PATH="$work/sys:$PATH" GTK_MODULES="$work/libwidgetdump.so" KES_WIDGET_DUMP="$work/widgets" \
  /usr/bin/qemu-i386 "$work/bin/Kestrinor" "$work/demo/demo.lpr" >"$work/out" 2>&1 &
pid=$!

win="$(find_window '^Kestrinor V1\.0$')" || fail "the main window did not come up with the caption Kestrinor V1.0"
wait_text "$work/widgets" "^button Instrument (32 bit)$"
grep -qx "window Kestrinor V1.0" "$work/widgets" 2>/dev/null || fail "widget dump: $(cat "$work/widgets" 2>&1)"
grep -qx "button Instrument (32 bit)" "$work/widgets" || fail "Instrument button: $(grep Instrument "$work/widgets")"

# The Instrument button (layout: x 261..407, y 411..441).
# Raised first, as a window manager would on a click: a window left by another test may lie there.
xdotool windowraise "$win" windowfocus --sync "$win" 2>/dev/null
xdotool mousemove --sync --window "$win" 330 426 click --delay 100 1
wait_text "$work/demo/profile.log" "methods instrumented !"
grep -q "methods instrumented !" "$work/demo/profile.log" 2>/dev/null || fail "no complete run log after Instrument"
grep -qx "  INSTRU 32 $work/demo/Tallyrun.ini" "$work/demo/profile.log" ||
  fail "the engine did not get word size 32: $(head -3 "$work/demo/profile.log")"
cmp -s "$work/demo/libticmeter.so" "$bin/libticmeter.so" || fail "the 32-bit library was not copied"
[ -e "$work/demo/libticmeter64.so" ] && fail "the 64-bit library was copied"
grep -q "{\$IFDEF PROFILE}" "$work/demo/numbers.pas" || fail "numbers.pas not instrumented"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "gui i386: all checks passed"
