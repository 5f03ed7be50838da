# Shared helpers of the walker and clean script tests (sourced, not a test itself).
# Expects: bin (the tool directory). Provides: work, fails, crlf, settings, run, expect_same,
# expect_file, snapshot, expect_snapshot.
tool="$bin/engine-run"
work="$(mktemp -d)"
fails=0
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# crlf FILE LINE... : writes the lines with CR LF ends.
crlf() {
  local f="$1"; shift
  : >"$f"
  for l in "$@"; do printf '%s\r\n' "$l" >>"$f"; done
}

# settings DIR KEY=VALUE... : the project settings file DIR/Tallyrun.ini.
settings() {
  local d="$1"; shift
  { echo "[PROFILER]"; for kv in "$@"; do echo "$kv"; done; } >"$d/Tallyrun.ini"
}

# run NAME MODE DIR : one engine run; its stdout in $work/NAME.out, stderr in $work/NAME.err.
run() {
  "$tool" "$2" 64 "$3/Tallyrun.ini" >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.rc"
}

# expect_same NAME GOT_FILE WANT_FILE
expect_same() {
  if ! diff -u "$3" "$2" >"$work/diff.txt"; then
    echo "FAIL $1:"; cat "$work/diff.txt"; fails=$((fails + 1))
  fi
}

# expect_lines NAME GOT_FILE LINE... : the file holds exactly these lines (LF).
expect_lines() {
  local name="$1" got="$2"; shift 2
  printf '%s\n' "$@" >"$work/want.txt"
  expect_same "$name" "$got" "$work/want.txt"
}

# snapshot DIR NAME : byte copies of every file below DIR, to compare with later.
snapshot() { rm -rf "$work/snap-$2"; cp -a "$1" "$work/snap-$2"; }
# expect_snapshot NAME DIR SNAPNAME : DIR holds exactly the files of the snapshot, byte for byte.
expect_snapshot() {
  if ! diff -r "$work/snap-$3" "$2" >"$work/diff.txt"; then
    echo "FAIL $1: files differ from before"; cat "$work/diff.txt"; fails=$((fails + 1))
  fi
}

check() {  # check NAME CONDITION...
  local name="$1"; shift
  if ! "$@"; then echo "FAIL $name"; fails=$((fails + 1)); fi
}

absent() { ! grep -q "$1" "$2"; }  # absent PATTERN FILE

finish() {
  if [ "$fails" -ne 0 ]; then echo "$fails failure(s)"; exit 1; fi
  echo "all passed"
}
