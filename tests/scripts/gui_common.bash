# Shared start of the scripts that drive our program's windows on a display (sourced, not a
# test itself). Provides: work (removed at the end, the program started as $pid stopped first),
# first_program, find_window.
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

# find_window NAME_REGEX [TRIES]: the id of the first visible window with that caption, tried
# every 0.2 s (50 times unless TRIES says otherwise).
find_window() {
  local w _
  for _ in $(seq "${2:-50}"); do
    w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
