# Waits for the state of windows on the display (sourced by gui_common.bash and lcl_common.bash,
# not a test itself). Expects: work. Provides: wait_until, wait_text, window_gone, find_window,
# shows. Every wait ends when the state it waits for is there; its time-out is generous, for a
# machine whose every core is busy with other work.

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

# shows TITLE LINE [SECONDS]: true once the window captioned TITLE shows LINE ("entry TEXT",
# "label TEXT" or "button LABEL") in $work/widgets, within 120 s unless SECONDS says otherwise.
shows() { wait_until "${3:-120}" shows_now "$1" "$2"; }
shows_now() {
  awk -v t="window $1" -v l="$2" '/^window / { w = ($0 == t) } w && $0 == l { f = 1 } END { exit !f }' \
    "$work/widgets" 2>/dev/null
}
