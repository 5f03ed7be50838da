#!/usr/bin/env bash
# Clean says what it could not give back. Over a table of edits made to an instrumented unit
# (an inserted line indented, a split line's moved part re-indented, the first header line
# deleted), Clean takes out what it still knows for certain and names every file in which
# inserted text stays or split parts stay apart with a "***" line naming the line, counted in
# the summary; such a Clean fails (exit 1, a box naming the file). A user's look-alike of an inserted line in a file never instrumented is never
# taken: Instrument leaves that file as it is, and Clean does not touch it.
# Called as: bash clean_leftovers.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"

unit_text() {
  printf 'unit u;\n{$mode objfpc}{$H+}\ninterface\nprocedure Run;\nprocedure Two;\nimplementation\n'
  printf 'var s: string;\nprocedure Run;\nbegin s := '"'"'x'"'"'; end;\n'
  printf 'procedure Two;\nbegin\n  Writeln(s);\nend;\nend.\n'
}

# NAME EDIT WANT_LOG WANT_COUNT WANT_BACK: Instrument, EDIT (a sed script run on the
# instrumented u.pas), Clean. WANT_LOG: a text the Clean log's "***" line for u.pas holds, or
# "" for none; WANT_COUNT: the summary's count ("" for no count line); WANT_BACK: "same" when
# Clean must give the unit back byte for byte, else "left" when Clean must fail: exit 1 and a
# box naming u.pas.
case_() {
  local name="$1" edit="$2" want_log="$3" want_count="$4" want_back="$5"
  local p="$work/$name"
  mkdir -p "$p/out"
  printf 'program main;\nuses u;\nbegin\n  Run;\nend.\n' >"$p/main.lpr"
  unit_text >"$p/u.pas"
  cp "$p/u.pas" "$work/$name.orig"
  printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$p" "$p" >"$p/Tallyrun.ini"
  "$tool" INSTRU 64 "$p/Tallyrun.ini" >"$work/$name.instru" 2>&1 || fail "$name: Instrument failed"
  grep -q 'TicEnter' "$p/u.pas" || { fail "$name: nothing instrumented"; return; }
  sed -i -E "$edit" "$p/u.pas"
  "$tool" CLEAN 64 "$p/Tallyrun.ini" >"$work/$name.clean" 2>"$work/$name.err"
  local rc=$? want_rc=0 box=""
  if [ "$want_back" = left ]; then
    want_rc=1
    box="Tallyrun: Clean left inserted text in $p/u.pas: take it out by hand | See the run log $p/profile.log"
  fi
  [ "$rc" = "$want_rc" ] || fail "$name: Clean exit code $rc, want $want_rc"
  [ "$(cat "$work/$name.err")" = "$box" ] || fail "$name: box '$(cat "$work/$name.err")', want '$box'"
  grep -q ' methods instrumented !$' "$p/profile.log" || fail "$name: no summary"
  local stars
  stars="$(grep '^\*\*\*' "$p/profile.log")"
  if [ -z "$want_log" ]; then
    [ -z "$stars" ] || fail "$name: unexpected lines: $stars"
  elif ! grep -qF -- "$want_log" <<<"$stars" || ! grep -qF -- "$p/u.pas: line " <<<"$stars"; then
    fail "$name: no \"***\" line naming u.pas and a line with: $want_log (got: $stars)"
  fi
  local count
  count="$(sed -n 's/^ No of errors\/warnings: //p' "$p/profile.log")"
  [ "$count" = "$want_count" ] || fail "$name: summary count '$count', want '$want_count'"
  if [ "$want_back" = same ] && ! cmp -s "$work/$name.orig" "$p/u.pas"; then
    fail "$name: Clean did not give the unit back"
    diff "$work/$name.orig" "$p/u.pas" | head -6
  fi
}

case_ uses-line-indented 's/^(\{\$IFDEF PROFILE\}USES )/  \1/' "" "" same
case_ entry-line-indented 's/^(\{\$IFDEF PROFILE\}Ticlink\.TicStop)/\t\1/' "" "" same
case_ exit-and-join-lines-indented 's/^(\{\$IFDEF PROFILE\}(finally| \{ Line split))/    \1/' "" "" same
case_ split-part-re-indented "s/^ +s := /  s := /" "Clean could not join it again" 1 left
case_ first-header-line-deleted '1d' "holds inserted text" 1 left
case_ uses-line-commented 's/^(\{\$IFDEF PROFILE\}USES Ticlink, Ticlive;\{\$ENDIF\})$/\1 { mine }/' \
  "still holds inserted text" 1 left

# Two units left marked, one of them read-only since Instrument: one box for both, exit 1.
p="$work/two"
mkdir -p "$p/out"
printf 'program main;\nuses u, w;\nbegin\n  Run;\nend.\n' >"$p/main.lpr"
unit_text >"$p/u.pas"
unit_text | sed 's/^unit u;/unit w;/' >"$p/w.pas"
printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$p" "$p" >"$p/Tallyrun.ini"
"$tool" INSTRU 64 "$p/Tallyrun.ini" >"$work/two.instru" 2>&1 || fail "two: Instrument failed"
sed -i '1d' "$p/u.pas"
chmod a-w "$p/w.pas"
"$tool" CLEAN 64 "$p/Tallyrun.ini" >"$work/two.clean" 2>"$work/two.err"
rc=$?
chmod u+w "$p/w.pas"
[ "$rc" = 1 ] || fail "two: Clean exit code $rc, want 1"
[ "$(cat "$work/two.err")" = "Tallyrun: Clean left inserted text in 2 files: take it out by hand | See the run log $p/profile.log" ] ||
  fail "two: box $(cat "$work/two.err")"
grep -qxF "*** File $p/w.pas is read-only: not processed" "$p/profile.log" || fail "two: w.pas not named"
grep -qx ' No of errors/warnings: 1' "$p/profile.log" || fail "two: summary count"

# A unit never instrumented holding a line like the optimisation switch Instrument writes.
p="$work/lookalike"
mkdir -p "$p/out"
printf 'program main;\nuses v;\nbegin\n  Run;\nend.\n' >"$p/main.lpr"
printf 'unit v;\n{$mode objfpc}\ninterface\nprocedure Run;\nimplementation\n{$IFDEF PROFILE} {$O-} {$ENDIF }\nprocedure Run;\nbegin\nend;\nend.\n' >"$p/v.pas"
cp "$p/v.pas" "$work/v.orig"
printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$p" "$p" >"$p/Tallyrun.ini"
"$tool" INSTRU 64 "$p/Tallyrun.ini" >"$work/lookalike.instru" 2>&1
grep -qF '*** v.pas: line 6 holds a text that Clean would take for inserted text' "$p/profile.log" ||
  fail "lookalike: Instrument does not say why v.pas is left: $(grep '^\*\*\*' "$p/profile.log")"
cmp -s "$work/v.orig" "$p/v.pas" || fail "lookalike: Instrument changed v.pas"
"$tool" CLEAN 64 "$p/Tallyrun.ini" >"$work/lookalike.clean" 2>&1
cmp -s "$work/v.orig" "$p/v.pas" || fail "lookalike: Clean changed v.pas"
grep -q '^\*\*\*' "$p/profile.log" && fail "lookalike: Clean reports: $(grep '^\*\*\*' "$p/profile.log")"

[ "$fails" -eq 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "all passed"
