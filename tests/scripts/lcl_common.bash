# Shared helpers of the LCL script tests (sourced, not a test itself). Expects: the test's
# arguments (BIN_DIR SOURCE_DIR). Provides: bin, src, work, fails, fail, lazb, click, settled,
# dump_env, ended, details, and the waits of x_waits.bash (find_window, window_gone, shows).
# A display of its own: other GUI tests would lie over our windows and take the clicks.
if [ -z "${KES_LCL_DISPLAY:-}" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/own_display.bash"
  KES_LCL_DISPLAY=1 own_display bash "$0" "$@"
  exit $?
fi
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/x_waits.bash"
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
for t in lazbuild xdotool; do command -v $t >/dev/null || { echo "FAIL $t is not installed"; exit 1; }; done
for f in engine-run viewer-dump ticlink.pas ticlive.pas ticlive.lfm ticbundl.lpk libticmeter64.so; do
  [ -e "$bin/$f" ] || { echo "FAIL missing $bin/$f"; exit 1; }
done
# No accessibility bus to wait for.
export NO_AT_BRIDGE=1
# lazbuild keeps its configuration here, not in the user's home.
lazb() { lazbuild --pcp="$work/pcp" "$@"; }
# So do the programs (lazde makes $HOME/.fpde at its start).
mkdir -p "$work/home"
export HOME="$work/home"

# click WINDOW X Y: a click on the window. Clicks stay farther apart than the toolkit's
# double-click time, so that two clicks on one button are two clicks (a floor that a slow machine
# only lengthens); what a click brings up is waited for.
click() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; sleep 0.4; }
# settled WINDOW: true once the window stands still at its place and size (a form can be moved
# after it is shown; a click by coordinates would miss then), waiting up to 120 s.
settled() {
  local a b i
  a="$(xdotool getwindowgeometry "$1" 2>/dev/null)"
  for i in $(seq 600); do
    sleep 0.2
    b="$(xdotool getwindowgeometry "$1" 2>/dev/null)"
    [ -n "$b" ] && [ "$a" = "$b" ] && return 0
    a="$b"
  done
  return 1
}
# The widget dump module (widget_dump.c): a program started with dump_env before it reports what
# its windows show in $work/widgets.
gcc -shared -fPIC -w -o "$work/libwidgetdump.so" "$src/tests/scripts/widget_dump.c" \
  $(pkg-config --cflags --libs gtk+-2.0) || { echo "FAIL build of the widget dump module"; exit 1; }
dump_env=(env GTK_MODULES="$work/libwidgetdump.so" KES_WIDGET_DUMP="$work/widgets")
# ended PID: true once the process has ended, waiting up to 120 s.
ended() {
  local i
  for i in $(seq 600); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done
  return 1
}

# details TXT: "Unit;Class;Method Calls" for every routine of run 1 (viewer messages go to
# $work/dump.err).
details() {
  "$bin/viewer-dump" "$1" --cycles --run 1 2>"$work/dump.err" | awk -F'\t' '
    /^## / { sect = $0; next }
    sect == "## StringGridDet" && $1 == "1" { gsub(",", "", $6); print $2 ";" $3 ";" $4 " " $6 }' | sort
}

# add_profile_mode LPI NAME: the user's own step that docs/profiling.md describes, a build mode
# "Profile" that compiles with PROFILE into out/NAME beside the .lpi, the output directory among
# the unit and library paths and an rpath of $ORIGIN.
add_profile_mode() {
  python3 - "$1" "$2" <<'PY'
import sys
p, name = sys.argv[1], sys.argv[2]
s = open(p).read()
old = '<BuildModes Count="1">\n      <Item1 Name="default" Default="True"/>\n    </BuildModes>'
mode = '''<BuildModes Count="2">
      <Item1 Name="default" Default="True"/>
      <Item2 Name="Profile">
        <CompilerOptions>
          <Version Value="11"/>
          <Target><Filename Value="out/NAME"/></Target>
          <SearchPaths>
            <OtherUnitFiles Value="out"/>
            <Libraries Value="out"/>
            <UnitOutputDirectory Value="lib/profile"/>
          </SearchPaths>
          <Linking><Options><PassLinkerOptions Value="True"/><LinkerOptions Value="-rpath=$ORIGIN"/></Options></Linking>
          <Other><CustomOptions Value="-dPROFILE"/></Other>
        </CompilerOptions>
      </Item2>
    </BuildModes>'''.replace("NAME", name)
if old not in s:
    sys.exit("no single build mode in " + p)
open(p, "w").write(s.replace(old, mode))
PY
}
