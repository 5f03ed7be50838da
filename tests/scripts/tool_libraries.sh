#!/usr/bin/env bash
# The headless tools carry their own C++ runtime (linked in): a system library written in C++
# among the libraries they load would bring the shared one beside it, two runtimes in one
# process. Fails naming the tool and the library; also when a tool loads libstdc++ after all.
# Called as: bash tool_libraries.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
fail=0
checked=0
for src in "$2"/src/tools/*.cpp; do
  tool="$(basename "$src" .cpp)"
  tool="${tool//_/-}"
  exe="$bin/$tool"
  [ -x "$exe" ] || { echo "FAIL $tool not built in $bin"; fail=1; continue; }
  checked=$((checked + 1))
  # Every library the loader maps for it, also those that its libraries need in turn; for a
  # program this system cannot run (i386 without its loader) the ones it names itself.
  if ! libs="$(ldd "$exe" 2>/dev/null)"; then
    libs="$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')" || { echo "FAIL readelf $tool"; fail=1; continue; }
    [ -n "$libs" ] || { echo "FAIL $tool names no library"; fail=1; continue; }
  fi
  while read -r lib _; do
    case "$lib" in
      libstdc++.so*|libgcc_s.so*|lib*mm-*.so*|libsigc-*.so*)
        echo "FAIL $tool loads $lib"; fail=1 ;;
    esac
  done <<<"$libs"
done
[ "$checked" -gt 0 ] || { echo "FAIL no tool found"; exit 1; }
[ "$fail" -eq 0 ] && echo "PASS $checked tools load no shared C++ runtime"
exit "$fail"
