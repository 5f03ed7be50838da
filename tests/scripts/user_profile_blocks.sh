#!/usr/bin/env bash
# A user's own PROFILE conditionals through Instrument, a second Instrument and Clean, over a
# table of small units: the instrumented unit must compile and print the same with and without
# PROFILE as the unit without the user's {$IFDEF PROFILE} blocks, a second instrumentation must
# change nothing, and cleaning must give back the unit without those blocks (which are taken out
# on purpose) and every other file as it was.
# Called as: bash user_profile_blocks.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
tool="$bin/engine-run"
stub="$src/tests/data/ticstub"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }

if ! command -v fpc >/dev/null; then echo "fpc missing: skipped"; exit 0; fi
[ -x "$tool" ] || { echo "FAIL engine-run missing: $tool"; exit 1; }

# compile DIR OUT [fpc options]: builds DIR/main.lpr into OUT/prog.
compile() {
  local dir="$1" out="$2"
  shift 2
  rm -rf "$out" && mkdir -p "$out/units"
  if ! (cd "$dir" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" main.lpr >"$out/fpc.log" 2>&1); then
    grep -E "Error|Fatal" "$out/fpc.log" | head -5
    return 1
  fi
}
run() { "$1/prog" 2>&1; }
same_text() { cmp -s <(tr -d '\r' <"$1") <(tr -d '\r' <"$2"); }
stamp_free() { sed -E 's/ or \$[0-9A-F]{8}\)/ or STAMP)/' "$1"; }

# A case on standard input: the implementation part of unit ucase (which declares procedure Run),
# then optionally "--- want" and that part as cleaning must give it back (none: unchanged), and
# "--- file NAME" sections for further files. WARN=1: the run log must hold a warning.
check() {
  local name="$1" warn="${2:-0}"
  local dir="$work/$name" proj="$work/$name/proj" orig="$work/$name/orig" want="$work/$name/want"
  mkdir -p "$proj" "$orig" "$want" "$dir/out"
  awk -v dir="$dir" '
    BEGIN { f = dir "/impl.txt" }
    /^--- want$/ { f = dir "/want.txt"; next }
    /^--- file / { f = dir "/orig/" $3; next }
    { print > f }' 
  [ -f "$dir/want.txt" ] || cp "$dir/impl.txt" "$dir/want.txt"
  local part
  for part in impl want; do
    { printf 'unit ucase;\n{$mode objfpc}{$H+}\ninterface\nprocedure Run;\nimplementation\n'
      cat "$dir/$part.txt"
      printf 'end.\n'
    } >"$dir/$part.pas"
  done
  printf 'program main;\nuses ucase;\nbegin\n  Run;\nend.\n' >"$orig/main.lpr"
  cp "$dir/impl.pas" "$orig/ucase.pas"
  cp -r "$orig"/. "$proj"/
  cp -r "$orig"/. "$want"/
  cp "$dir/want.pas" "$want/ucase.pas"
  printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$proj" "$dir" >"$proj/Tallyrun.ini"

  compile "$orig" "$dir/b0" || { fail "$name: the original does not compile"; return; }
  compile "$want" "$dir/b1" -dPROFILE || { fail "$name: the wanted unit does not compile with PROFILE"; return; }
  local plain prof
  plain="$(run "$dir/b0")"
  prof="$(run "$dir/b1")"

  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$dir/instru.log" 2>&1
  [ $? = 0 ] || fail "$name: instrumenting ended with $?"
  grep -q "methods instrumented !" "$dir/instru.log" || fail "$name: no summary in the log"
  if [ "$warn" = 1 ]; then
    grep -q '\*\*\* Warning: {\$IFDEF PROFILE}.*lines kept' "$dir/instru.log" || fail "$name: no warning in the log"
  elif grep -q '\*\*\*' "$dir/instru.log"; then
    fail "$name: errors in the run log"; grep '\*\*\*' "$dir/instru.log" | head -3
  fi
  grep -q 'TicEnter' "$proj/ucase.pas" || fail "$name: nothing instrumented"
  if compile "$proj" "$dir/b2"; then
    [ "$(run "$dir/b2")" = "$plain" ] || fail "$name: without PROFILE the instrumented program prints other output"
  else
    fail "$name: the instrumented unit does not compile without PROFILE"
  fi
  if compile "$proj" "$dir/b3" -dPROFILE; then
    [ "$(run "$dir/b3")" = "$prof" ] || fail "$name: with PROFILE the instrumented program prints other output"
  else
    fail "$name: the instrumented unit does not compile with PROFILE"
  fi

  local f b
  mkdir -p "$dir/once"
  for f in "$proj"/*.pas "$proj"/*.lpr "$proj"/*.inc; do
    [ -f "$f" ] && stamp_free "$f" >"$dir/once/$(basename "$f")"
  done
  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$dir/instru2.log" 2>&1 || fail "$name: the second run failed"
  for f in "$dir/once"/*; do
    cmp -s "$f" <(stamp_free "$proj/$(basename "$f")") || fail "$name: $(basename "$f") differs after a second instrumentation"
  done

  "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$dir/clean.log" 2>&1 || fail "$name: cleaning failed"
  for f in "$want"/*; do
    b="$(basename "$f")"
    if ! same_text "$f" "$proj/$b"; then
      fail "$name: $b not given back by cleaning"
      diff <(tr -d '\r' <"$f") <(tr -d '\r' <"$proj/$b") | head -8
    fi
  done
}

check endif-in-lower-case <<'EOF'
procedure A;
begin
  {$IFDEF PROFILE} Writeln('trace'); {$endif}
  Writeln('A1');
  Writeln('A2');
end;
procedure B;
begin
  Writeln('B');
end;
procedure Run;
begin
  A; B;
end;
--- want
procedure A;
begin
  Writeln('A1');
  Writeln('A2');
end;
procedure B;
begin
  Writeln('B');
end;
procedure Run;
begin
  A; B;
end;
EOF

check text-around-a-block-on-its-line <<'EOF'
procedure Run;
var x, y: Integer;
begin
  x := 1; {$IFDEF PROFILE} Writeln('p'); {$ENDIF} y := 2;
  Writeln(x, y);
  x := 3; {$IFDEF PROFILE} Writeln('a'); {$EndIf} y := 4; {$IFDEF PROFILE} Writeln('b'); {$ENDIF}
  Writeln(x, y, 1{$IFDEF PROFILE}+2{$ELSE}+3{$ENDIF});
end;
--- want
procedure Run;
var x, y: Integer;
begin
  x := 1;  y := 2;
  Writeln(x, y);
  x := 3;  y := 4; 
  Writeln(x, y, 1 +3 );
end;
EOF

check nested-conditionals-in-any-case-and-form <<'EOF'
procedure Run;
begin
  {$IFDEF PROFILE}
  {$ifdef FPC} Writeln('f'); {$EndIf}
  {$IF defined(FPC)} Writeln('i'); {$IFEND}
  {$IFOPT R+} Writeln('r'); {$ENDIF}
  (*$IFNDEF FPC*) Writeln('n'); (*$ENDIF*)
  Writeln('p');
  {$Endif}
  Writeln('after');
  {$IFDEF PROFILE} Writeln('q'); (*$endif*) Writeln('paren');
end;
--- want
procedure Run;
begin
  Writeln('after');
   Writeln('paren');
end;
EOF

check directives-inside-strings-and-comments <<'EOF'
procedure Run;
begin
  {$IFDEF PROFILE} Writeln('{$ENDIF}'); // {$ENDIF}
  { {$ENDIF} } (* {$ENDIF} *) Writeln('in');
  {$ENDIF} Writeln('after');
  Writeln('{$IFDEF PROFILE}'); // {$IFDEF PROFILE}
  { {$IFDEF PROFILE} } Writeln('kept');
  Writeln('end');
end;
--- want
procedure Run;
begin
   Writeln('after');
  Writeln('{$IFDEF PROFILE}'); // {$IFDEF PROFILE}
  { {$IFDEF PROFILE} } Writeln('kept');
  Writeln('end');
end;
EOF

check else-part-stays <<'EOF'
procedure Run;
begin
  {$IFDEF PROFILE}
  Writeln('profiled');
  {$ELSE}
  Writeln('plain');

  Writeln('plain 2');
  {$ENDIF}
  {$IFDEF PROFILE} Writeln('p'); {$else} Writeln('n'); {$IFDEF PROFILE} Writeln('pp'); {$ENDIF} {$ENDIF}
end;
--- want
procedure Run;
begin
  Writeln('plain');

  Writeln('plain 2');
   Writeln('n');  
end;
EOF

check users-ifndef-profile-stays <<'EOF'
procedure Run;
var x, y: Integer;
begin
  x := 1; {$IFNDEF PROFILE} y := 2; {$ENDIF}
  y := 0;
{$IFNDEF PROFILE} y := 5; {$ENDIF}
  {$IFNDEF PROFILE}
  Writeln('not profiled');
  {$ELSE}
  Writeln('profiled');
  {$ENDIF}
  Writeln(x, ' ', y);
end;
EOF

check redirected-calls-with-user-conditionals <<'EOF'
uses Forms;
procedure Run;
begin
  Application.ProcessMessages; {$IFNDEF PROFILE} Writeln('np'); {$ENDIF}
  Application.ProcessMessages; // see {$ENDIF}
  Application.HandleMessage; // {$IFNDEF PROFILE}
  Writeln(Application.Messages);
end;
EOF

check block-in-a-uses-clause <<'EOF'
uses Forms {$IFDEF PROFILE}, SysUtils {$ENDIF};
procedure Run;
begin
  Application.ProcessMessages;
  Writeln(Application.Messages);
end;
--- want
uses Forms ;
procedure Run;
begin
  Application.ProcessMessages;
  Writeln(Application.Messages);
end;
EOF

# Opened in an include file and closed in the unit (the compiler allows that): the include's
# line is kept as it is, by the second run and by cleaning too, and nothing else goes.
check block-opened-in-an-include 1 <<'EOF'
procedure Run;
begin
  Writeln('a');
  {$I open.inc}
  Writeln('b');
  {$ENDIF}
  Writeln('c');
end;
--- file open.inc
  {$IFDEF PROFILE} Writeln('p');
EOF

# A directive runs to its first "}" whatever it holds: the include after it is cleaned too.
check directive-holding-a-comment-opener <<'EOF'
{$macro on}
{$define A := B(* C}
procedure P;
begin
  Writeln('p');
end;
{$I inc1.inc}
procedure Run;
begin
  P; Q;
end;
--- file inc1.inc
procedure Q;
begin
  Writeln('q');
end;
EOF

[ "$fails" = 0 ] && echo "all user PROFILE block cases passed"
exit $((fails > 0))
