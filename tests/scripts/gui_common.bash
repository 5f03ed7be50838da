# Shared start of the scripts that drive our program's windows on a display (sourced, not a
# test itself). Provides: work (removed at the end, the program started as $pid stopped first),
# first_program, widget_dump_module, and the waits of x_waits.bash.
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The file dialogs keep their settings and the list of recent files in the user's home: the
# programs under test keep theirs here.
export XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/home"
mkdir -p "$work/home"
source "$(dirname "${BASH_SOURCE[0]}")/x_waits.bash"

# first_program BIN_DIR: the 64-bit program, else the i386 one (which has a test of its own and
# refuses 64-bit results).
first_program() {
  local c
  for c in "$1"/Kestrinor64 "$1"/Kestrinor; do [ -x "$c" ] && { echo "$c"; return 0; }; done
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

