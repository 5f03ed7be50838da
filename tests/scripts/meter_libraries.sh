#!/usr/bin/env bash
# The plain program is static: every library the measurement library names is loaded and
# relocated at the start of every profiled run. It may name the C library and its loader only.
# Called as: bash meter_libraries.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
lib="$bin/libticmeter64.so"
[ -e "$lib" ] || { echo "FAIL missing $lib"; exit 1; }
command -v readelf >/dev/null || { echo "FAIL readelf is not installed"; exit 1; }
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
[ -n "$needed" ] || { echo "FAIL no NEEDED entries read from $lib"; exit 1; }
fails=0
for n in $needed; do
  case "$n" in
    libc.so.6 | ld-linux-x86-64.so.2) ;;
    *) echo "FAIL $lib needs $n"; fails=$((fails + 1)) ;;
  esac
done
echo "needed: $needed"
[ "$fails" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $((fails > 0))
