#!/usr/bin/env bash
# Every package of Free Pascal's packages tree as shipped (.pp and .pas units, include files,
# about 3,700 units): each package is one project whose search path holds its source
# directories. Instrument and then Clean must give every file of the tree back byte for byte,
# and each instrumenting run must end with its summary.
# Called as: bash corpus_packages.sh BIN_DIR SOURCE_DIR
NEEDS=packages/fcl-base/src/inifiles.pp
source "$(dirname "$0")/corpus_common.bash"

cp -a "$fpcsrc/packages" "$work/tree"
chmod -R u+w "$work/tree"
projects=0
for pkg in "$work/tree"/*/; do
  pkg="${pkg%/}"
  name="$(basename "$pkg")"
  dirs="$(find "$pkg" \( -name '*.pas' -o -name '*.pp' \) -printf '%h\n' | sort -u | tr '\n' ':')"
  [ -n "$dirs" ] || continue
  printf 'program corpusmain;\nbegin\nend.\n' >"$pkg/corpusmain.lpr"
  mkdir -p "$pkg/kes-out"
  { echo "[PROFILER]"; echo "PROJEKT=$pkg/corpusmain.lpr"; echo "EXEPFAD=$pkg/kes-out"
    echo "SUCHPFAD=${dirs%:}"; echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64"
    echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=1"; } >"$pkg/Tallyrun.ini"
  "$tool" INSTRU 64 "$pkg/Tallyrun.ini" >"$work/$name.instru.log" 2>&1 </dev/null
  grep -q "methods instrumented !" "$work/$name.instru.log" || fail "$name: instrumenting did not end with its summary"
  "$tool" CLEAN 64 "$pkg/Tallyrun.ini" >"$work/$name.clean.log" 2>&1 </dev/null
  rm -rf "$pkg/corpusmain.lpr" "$pkg/Tallyrun.ini" "$pkg/kes-out" "$pkg/profile.log"
  projects=$((projects + 1))
done
echo "$projects packages instrumented and cleaned"
[ "$projects" -gt 100 ] || fail "only $projects packages found"

if ! diff -r "$fpcsrc/packages" "$work/tree" >"$work/diff.txt"; then
  fail "files not given back by cleaning: $(grep -c '^diff\|^Only' "$work/diff.txt")"
  grep '^diff\|^Only' "$work/diff.txt" | head -20
  head -40 "$work/diff.txt"
fi
[ "$fails" = 0 ] && echo "every file given back byte for byte"
exit $((fails > 0))
