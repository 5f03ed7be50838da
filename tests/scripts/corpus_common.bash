# Shared start of the script tests over real code from Debian's fpc-source (sourced, not a test
# itself). Expects the test's arguments (BIN_DIR SOURCE_DIR) and NEEDS, a file of fpc-source the
# test is about. Provides: bin, tool (engine-run), fpcsrc, work (removed at the end), fails, fail.
set -uo pipefail
bin="$(cd "$1" && pwd)"
tool="$bin/engine-run"
fpcsrc="${KES_FPCSRC:-/usr/share/fpcsrc/3.2.2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }

if [ ! -f "$fpcsrc/$NEEDS" ]; then echo "fpc-source missing ($fpcsrc): skipped"; exit 0; fi
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }
[ -x "$tool" ] || { echo "FAIL engine-run missing: $tool"; exit 1; }
