# Shared step of the corpus script tests (sourced, not a test itself): the "***" lines of their
# runs (files given up and why, include files not found, warnings) must be the ones kept for the
# corpus in tests/data/corpus/CORPUS.given-up, so that a change that gives up more (or fewer)
# files is seen. Each line there is "LABEL: *** ..." (LABEL: the project of the run) with the
# corpus' temporary root taken out of its paths, the lines sorted. Expects work and fail.
# KES_UPDATE_EXPECTED=1 writes the file from the run instead of comparing (run the whole corpus
# then, and read the file's diff before committing it).
given_up_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../data/corpus" && pwd)"

# given_up_note LABEL LOG ROOT: the "***" lines of LOG, ROOT/ taken out of their paths.
given_up_note() {
  local label="$1" log="$2" root="$3" line
  echo "$label" >>"$work/given-up.labels"
  [ -f "$log" ] || return 0
  while IFS= read -r line; do
    printf '%s: %s\n' "$label" "${line//"$root/"/}"
  done < <(grep -a '\*\*\*' "$log") >>"$work/given-up.lines"
}

# given_up_check CORPUS: the lines noted against the expected ones of the labels noted.
given_up_check() {
  local expected="$given_up_dir/$1.given-up" got="$work/given-up.got" want="$work/given-up.want"
  touch "$work/given-up.lines" "$work/given-up.labels"
  LC_ALL=C sort "$work/given-up.lines" >"$got"
  if [ "${KES_UPDATE_EXPECTED:-0}" = 1 ]; then
    cp "$got" "$expected"
    echo "written: $expected ($(wc -l <"$got") lines)"
    return 0
  fi
  [ -f "$expected" ] || { fail "no list of given-up files: $expected"; return 0; }
  awk 'NR == FNR { seen[$0] = 1; next } { l = $0; sub(/: .*/, "", l); if (l in seen) print }' \
    "$work/given-up.labels" "$expected" | LC_ALL=C sort >"$want"
  if ! diff "$want" "$got" >"$work/given-up.diff"; then
    fail "the run log's *** lines differ from $expected (< expected, > this run; KES_UPDATE_EXPECTED=1 rewrites it):"
    cat "$work/given-up.diff"
  else
    echo "run log: $(wc -l <"$got") *** lines, as expected"
  fi
}
