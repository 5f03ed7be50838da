#!/usr/bin/env bash
# The measurement library built for i386 (libticmeter.so) and driven by a small C++ program under
# qemu-i386: the same results, and a run header without the doubled separator of the 64-bit
# library. Needs g++-multilib and qemu-user; says so and passes when they are missing.
# Called as: bash runtime_i386.sh BIN_DIR SOURCE_DIR
set -uo pipefail
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo 'int main() { return 0; }' >"$work/probe.cpp"
if ! g++ -m32 "$work/probe.cpp" -o "$work/probe" 2>/dev/null || ! command -v qemu-i386 >/dev/null; then
  echo "skipped: no i386 C++ toolchain (g++-multilib) or no qemu-i386 (qemu-user)"
  exit 0
fi
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
g++ -m32 -std=c++20 -O2 -Wall -Wextra -Werror -fPIC -shared "$src"/runtime/meter/*.cpp -o "$work/libticmeter.so" \
  || { echo "FAIL i386 build of the library"; exit 1; }
cat >"$work/drv.cpp" <<'CPP'
#include <stdint.h>
#include "ticmeter.h"
int main() {
  TicReset(".", "prog");
  for (int i = 0; i < 5; i++) {
    TicStop();
    TicEnter(nullptr, 2u | (0x4E20u << 16));
    for (int k = 0; k < 3; k++) {
      TicStop();
      TicEnter(nullptr, 3u | (0x4E20u << 16));
      TicExit(3);
    }
    TicExit(2);
  }
  TicFinish();
  return 0;
}
CPP
g++ -m32 -std=c++20 -O2 -I"$src/runtime/meter" "$work/drv.cpp" -L"$work" -lticmeter '-Wl,-rpath,$ORIGIN' -o "$work/drv" \
  || { echo "FAIL i386 driver build"; exit 1; }
(cd "$work" && qemu-i386 -L /usr/lib32 ./drv) || fail "driver run"
h="$(head -n 1 "$work/prog.tx2" | tr -d '\r')"
case "$h" in
  *";;"*) fail "the 32-bit run header holds ';;': $h" ;;
  "1;"*";MINMAXON;CALLGRAPHON;Run of "*) ;;
  *) fail "run header: $h" ;;
esac
calls() { awk -F';' -v n="$1" '$16 == n { print $6 }' "$work/prog.txt"; }
[ "$(calls 2)" = 5 ] || fail "routine 2 counted $(calls 2) times"
[ "$(calls 3)" = 15 ] || fail "routine 3 counted $(calls 3) times"
grep -q '^1;method;name;undefined 3;.*;3;1;2;15;[0-9]*;0;' <(tr -d '\r' <"$work/prog.txt") || fail "call list of routine 3: $(cat "$work/prog.txt")"
if [ "$fails" -ne 0 ]; then echo "$fails failure(s)"; exit 1; fi
echo "all passed"
