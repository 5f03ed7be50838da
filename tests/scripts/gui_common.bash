# Shared start of the scripts that drive our program's windows on a display (sourced, not a
# test itself). Provides: work (removed at the end, the program started as $pid stopped first),
# first_program, find_window, wait_until, wait_text, window_gone.
# Every wait ends when the state it waits for is there; its time-out is generous, for a machine
# whose every core is busy with other work.
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# first_program BIN_DIR: the 64-bit program, else the i386 one (which has a test of its own and
# refuses 64-bit results).
first_program() {
  local c
  for c in "$1"/Kestrinor64 "$1"/Kestrinor; do [ -x "$c" ] && { echo "$c"; return 0; }; done
  return 1
}

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds, tried every 0.2 s; false when
# it has not within SECONDS.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# wait_text FILE TEXT [SECONDS]: true once FILE holds a line matching TEXT (grep's pattern),
# within 120 s unless SECONDS says otherwise.
wait_text() { wait_until "${3:-120}" grep -q -e "$2" "$1" 2>/dev/null; }

# window_gone WINDOW [SECONDS]: true once the window (one with a caption) is no longer shown:
# hidden or destroyed.
window_gone() { wait_until "${2:-120}" window_hidden "$1"; }
window_hidden() { ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

# find_window NAME_REGEX [TRIES]: the id of the first visible window with that caption, tried
# every 0.2 s (600 times, two minutes, unless TRIES says otherwise).
find_window() {
  local w _
  for _ in $(seq "${2:-600}"); do
    w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}

# widget_dump_module SOURCE_DIR: builds the widget dump module (tests/scripts/widget_dump.c)
# into $work/libwidgetdump.so. A program started with GTK_MODULES=$work/libwidgetdump.so and
# KES_WIDGET_DUMP=$work/widgets reports there what its windows show.
widget_dump_module() {
  # shellcheck disable=SC2046
  gcc -shared -fPIC -w -o "$work/libwidgetdump.so" "$1/tests/scripts/widget_dump.c" \
    $(pkg-config --cflags --libs gtk+-2.0)
}

# shows TITLE LINE [SECONDS]: true once the window captioned TITLE shows LINE ("entry TEXT",
# "label TEXT" or "button LABEL") in $work/widgets, within 120 s unless SECONDS says otherwise.
shows() { wait_until "${3:-120}" shows_now "$1" "$2"; }
shows_now() {
  awk -v t="window $1" -v l="$2" '/^window / { w = ($0 == t) } w && $0 == l { f = 1 } END { exit !f }' \
    "$work/widgets" 2>/dev/null
}
