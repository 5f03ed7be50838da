#!/usr/bin/env bash
# Lazarus as shipped (lazarus-src: the LCL, the IDE, the packager, the examples, the tools and
# each of its components, about 3,000 units in Delphi and ObjFPC modes), each part one project:
# Instrument and then Clean must give every file back byte for byte, and the files given up must
# be the ones listed in tests/data/corpus/lazarus.given-up.
# Called as: bash corpus_lazarus.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
tool="$bin/engine-run"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
source "$(dirname "$0")/tree_round_trip.bash"
[ -x "$tool" ] || { echo "FAIL engine-run missing: $tool"; exit 1; }
from="$(ls -d /usr/lib/lazarus/*/lcl 2>/dev/null | head -1)"
[ -n "$from" ] || { echo "FAIL Lazarus' sources (lazarus-src-2.2) are not installed"; exit 1; }
from="$(dirname "$from")"

# Compiled units of an earlier build are no sources: the copies leave them out.
mkdir -p "$work/tree" "$work/orig"
for d in lcl ide packager examples converter debugger designer tools $(cd "$from" && ls -d components/*/); do
  d="${d%/}"
  [ -d "$from/$d" ] || continue
  name="${d//\//_}"
  cp -a "$from/$d" "$work/tree/$name"
done
chmod -R u+w "$work/tree"
find "$work/tree" \( -name '*.ppu' -o -name '*.o' -o -name '*.a' -o -name '*.so' \) -delete
cp -a "$work/tree/." "$work/orig/"
round_trip_checked "$work/orig" "$work/tree" "FPC UNIX LINUX CPU64 CPUX86_64 LCLGTK2" 50 "parts of Lazarus" lazarus
