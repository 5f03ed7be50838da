# Shared step of the script tests that take a whole tree of real code through Instrument and
# Clean (sourced, not a test itself). Expects: tool (engine-run), work, fail.
source "$(dirname "${BASH_SOURCE[0]}")/given_up.bash"
# corpus_project DIR DEFINES: DIR made a project (an empty program, an output directory and
# DIR/Tallyrun.ini) whose search path holds DIR's source directories; fails when it has none.
corpus_project() {
  local pkg="$1" dirs
  dirs="$(find "$pkg" \( -name '*.pas' -o -name '*.pp' \) -printf '%h\n' | sort -u | tr '\n' ':')"
  [ -n "$dirs" ] || return 1
  printf 'program corpusmain;\nbegin\nend.\n' >"$pkg/corpusmain.lpr"
  mkdir -p "$pkg/kes-out"
  { echo "[PROFILER]"; echo "PROJEKT=$pkg/corpusmain.lpr"; echo "EXEPFAD=$pkg/kes-out"
    echo "SUCHPFAD=${dirs%:}"; echo "DEFINITIONEN=$2"
    echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=1"; } >"$pkg/Tallyrun.ini"
}

# round_trip_tree TREE DEFINES: every directory right below TREE is one project whose search
# path holds its source directories; each is instrumented (the run must end with its summary)
# and cleaned, and the files of our own run are removed again. Sets projects to their number.
round_trip_tree() {
  local tree="$1" defines="$2" pkg name
  projects=0
  for pkg in "$tree"/*/; do
    pkg="${pkg%/}"
    name="$(basename "$pkg")"
    corpus_project "$pkg" "$defines" || continue
    "$tool" INSTRU 64 "$pkg/Tallyrun.ini" >"$work/$name.instru.log" 2>&1 </dev/null
    grep -q "methods instrumented !" "$work/$name.instru.log" || fail "$name: instrumenting did not end with its summary"
    given_up_note "$name" "$work/$name.instru.log" "$tree"
    "$tool" CLEAN 64 "$pkg/Tallyrun.ini" >"$work/$name.clean.log" 2>&1 </dev/null
    rm -rf "$pkg/corpusmain.lpr" "$pkg/Tallyrun.ini" "$pkg/kes-out" "$pkg/profile.log"
    projects=$((projects + 1))
  done
}

# round_trip_checked ORIGINAL TREE DEFINES MINIMUM WHAT CORPUS: round_trip_tree over TREE, at
# least MINIMUM projects (named WHAT in the output), every file of ORIGINAL in TREE with the same
# bytes, TREE holding no other file, and the files given up those of the list kept for CORPUS
# (see given_up.bash). Ends the test.
round_trip_checked() {
  local original="$1" tree="$2" defines="$3" minimum="$4" what="$5" corpus="$6"
  round_trip_tree "$tree" "$defines"
  given_up_check "$corpus"
  echo "$projects $what instrumented and cleaned"
  [ "$projects" -ge "$minimum" ] || fail "only $projects $what found"
  if ! diff -r --no-dereference "$original" "$tree" >"$work/diff.txt"; then
    fail "files not given back by cleaning: $(grep -c '^diff\|^Only' "$work/diff.txt")"
    grep '^diff\|^Only' "$work/diff.txt" | head -20
    head -40 "$work/diff.txt"
  fi
  [ "$fails" = 0 ] && echo "every file given back byte for byte"
  exit $((fails > 0))
}
