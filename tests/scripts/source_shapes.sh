#!/usr/bin/env bash
# The whole road over a table of small projects, one directory each in tests/data/source_shapes/:
# each is a program main.lpr (where it is left out, one that calls Run of unit ucase) with its
# units, in the shape of source that the engine once read another way than the compiler, and a
# file "expect" that says what the engine must do with it.
# For each: the plain build runs; Instrument; the PROFILE build compiles and prints what the plain
# build prints (the stand-in measurement unit halts when entries and exits do not pair); the
# routines named are in the procedure list, or the files named are left byte for byte with a
# "***" line that names them; Clean gives every byte back. Instrument and Clean run twice, so a
# leftover that grows with every round is seen.
#
# expect, one statement a line ("#" starts a comment):
#   measured NAME        the procedure list names NAME as it writes it (unit-Class.Routine, e.g.
#                        ucase-P), case ignored
#   refused FILE TEXT    FILE is left unchanged by Instrument; a "***" line names FILE and holds TEXT
#   instrument-exit N    Instrument's exit code (default 0)
#   clean-exit N         Clean's exit code (default 0)
#   no-errors            besides the "refused" lines, the run log holds no "***" line
# Called as: bash source_shapes.sh BIN_DIR SOURCE_DIR [CASE ...]
set -uo pipefail
source "$(dirname "$0")/project_common.bash"
shift 2

need_fpc

cases_dir="$src/tests/data/source_shapes"
# The names of a procedure list ("+N,unit-Class.Name;file;line"), one a line.
listed() { sed 1d "$1" 2>/dev/null | sed 's/^+//; s/^[0-9]*,//; s/;.*//'; }
prog_out() { "$1/prog" 2>&1; echo "exit $?"; }

one_case() {
  local name="$1" from="$cases_dir/$1" dir="$work/$1"
  local orig="$dir/orig" proj="$dir/proj" measured=() refused=() irc=0 crc=0 noerr=0 kw a b
  while read -r kw a b; do
    case "$kw" in
      ''|'#'*) ;;
      measured) measured+=("$a") ;;
      refused) refused+=("$a"$'\t'"$b") ;;
      instrument-exit) irc="$a" ;;
      clean-exit) crc="$a" ;;
      no-errors) noerr=1 ;;
      *) fail "$name: unknown statement in expect: $kw"; return ;;
    esac
  done <"$from/expect"
  mkdir -p "$orig" "$dir/out"
  (cd "$from" && find . -type f ! -name expect -exec cp --parents {} "$orig" \;)
  # Most cases are one unit ucase with a routine Run: they leave out the program that calls it.
  [ -f "$orig/main.lpr" ] || printf 'program main;\n{$mode objfpc}\nuses ucase;\nbegin\n  Run;\nend.\n' >"$orig/main.lpr"
  build_main "$orig" "$dir/b0" || { fail "$name: the original does not compile"; return; }
  local plain
  plain="$(prog_out "$dir/b0")"
  cp -a "$orig" "$proj"
  printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$proj" "$dir" >"$dir/Tallyrun.ini"
  cp "$dir/Tallyrun.ini" "$proj/Tallyrun.ini"

  local round r log
  for round in 1 2; do
    log="$dir/instru$round.log"
    "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$log" 2>&1
    r=$?
    [ "$r" = "$irc" ] || fail "$name/$round: Instrument exited $r, not $irc"
    local entry file text
    for entry in "${refused[@]}"; do
      file="${entry%%$'\t'*}" text="${entry#*$'\t'}"
      cmp -s "$orig/$file" "$proj/$file" || fail "$name/$round: Instrument changed $file, which it should leave"
      grep -a '\*\*\*' "$log" | grep -aF "$file" | grep -qaF -- "$text" ||
        fail "$name/$round: no \"***\" line names $file with \"$text\""
    done
    if [ "$noerr" = 1 ]; then
      local extra
      extra="$(grep -a '\*\*\*' "$log" | while IFS= read -r l; do
        ok=0
        for entry in "${refused[@]}"; do
          file="${entry%%$'\t'*}" text="${entry#*$'\t'}"
          [[ "$l" == *"$file"* && "$l" == *"$text"* ]] && ok=1
        done
        [ "$ok" = 1 ] || echo "$l"
      done)"
      [ -z "$extra" ] || fail "$name/$round: unexpected \"***\" lines: $extra"
    fi
    for a in "${measured[@]}"; do
      listed "$dir/out/ticroster.asc" | grep -qixF -- "$a" ||
        fail "$name/$round: $a is not in the procedure list"
    done
    if build_main "$proj" "$dir/b1" -dPROFILE; then
      [ "$(prog_out "$dir/b1")" = "$plain" ] || fail "$name/$round: with PROFILE the program prints other output"
    else
      fail "$name/$round: the instrumented project does not compile with PROFILE"
    fi
    if build_main "$proj" "$dir/b2"; then
      [ "$(prog_out "$dir/b2")" = "$plain" ] || fail "$name/$round: without PROFILE the program prints other output"
    else
      fail "$name/$round: the instrumented project does not compile without PROFILE"
    fi

    log="$dir/clean$round.log"
    "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$log" 2>&1
    r=$?
    [ "$r" = "$crc" ] || fail "$name/$round: Clean exited $r, not $crc"
    rm -f "$proj/profile.log"
    if ! diff -rq -x Tallyrun.ini "$orig" "$proj" >"$dir/diff.txt"; then
      fail "$name/$round: Clean did not give every file back byte for byte:"
      sed 's/^/    /' "$dir/diff.txt" | head -5
      for f in $(cd "$orig" && find . -type f); do
        cmp -s "$orig/$f" "$proj/$f" || diff <(cat -A "$orig/$f") <(cat -A "$proj/$f") | head -8
      done
      return
    fi
  done
}

names=("$@")
if ((${#names[@]} == 0)); then
  for d in "$cases_dir"/*/; do names+=("$(basename "$d")"); done
fi
for n in "${names[@]}"; do
  before=$fails
  one_case "$n"
  [ "$fails" = "$before" ] && echo "ok $n"
done
if [ "$fails" -ne 0 ]; then echo "$fails failure(s)"; exit 1; fi
echo "all passed"
