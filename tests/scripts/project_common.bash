# Shared start of the script tests that run engine-run over small projects and build them with
# fpc against the stand-in measurement unit (sourced, not a test itself).
# Expects the script's arguments BIN_DIR SOURCE_DIR. Provides: bin, src, tool, stub, work
# (removed at exit), fails, fail, need_fpc.
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
tool="$bin/engine-run"
stub="$src/tests/data/ticstub"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
[ -x "$tool" ] || { echo "FAIL engine-run missing: $tool"; exit 1; }
# A script that builds what it instrumented cannot pass without the compiler.
need_fpc() { command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }; }
# Builds DIR/main.lpr against the stand-in measurement unit into OUT/prog (fresh unit directory,
# -B: the other build's units are never reused); prints the compiler's errors on failure.
build_main() {  # DIR OUT [fpc options]
  local dir="$1" out="$2"
  shift 2
  rm -rf "$out" && mkdir -p "$out/units"
  if ! (cd "$dir" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" main.lpr >"$out/fpc.log" 2>&1); then
    grep -E "Error|Fatal" "$out/fpc.log" | head -5
    return 1
  fi
}
