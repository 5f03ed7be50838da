#!/usr/bin/env bash
# A user's own PROFILE conditionals through Instrument, a second Instrument and Clean, over a
# table of small units: the instrumented unit must compile and print the same with and without
# PROFILE as the original does, a second instrumentation must change nothing, and cleaning must
# give back every file byte for byte. Where the user's PROFILE code would clash with what is
# inserted, the unit is given up, unchanged, with a "***" line.
# Called as: bash user_profile_blocks.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"

need_fpc

# The program's own output (the stand-in measurement unit adds its counts with PROFILE).
run() { "$1/prog" 2>&1 | grep -v '^Ticlink stand-in: '; }
stamp_free() { sed -E 's/ or \$[0-9A-F]{8}\)/ or STAMP)/' "$1"; }

# A case on standard input: the implementation part of unit ucase (which declares procedure
# Run), then optionally "--- uses" and the interface's uses line, and "--- file NAME" sections
# for further files. CLASH=1: the unit must be given up instead.
check() {
  local name="$1" clash="${2:-0}"
  local dir="$work/$name" proj="$work/$name/proj" orig="$work/$name/orig"
  mkdir -p "$proj" "$orig" "$dir/out"
  : >"$dir/uses.txt"
  awk -v dir="$dir" '
    BEGIN { f = dir "/impl.txt" }
    /^--- uses$/ { f = dir "/uses.txt"; next }
    /^--- file / { f = dir "/orig/" $3; next }
    { print > f }'
  { printf 'unit ucase;\r\n{$mode objfpc}{$H+}\r\ninterface\r\n'
    sed 's/$/\r/' "$dir/uses.txt"
    printf 'procedure Run;\r\nimplementation\r\n'
    sed 's/$/\r/' "$dir/impl.txt"
    printf 'end.\r\n'
  } >"$orig/ucase.pas"
  printf 'program main;\nuses ucase;\nbegin\n  Run;\nend.\n' >"$orig/main.lpr"
  cp -r "$orig"/. "$proj"/
  printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$proj" "$dir" >"$proj/Tallyrun.ini"

  build_main "$orig" "$dir/b0" || { fail "$name: the original does not compile"; return; }
  build_main "$orig" "$dir/b1" -dPROFILE || { fail "$name: the original does not compile with PROFILE"; return; }
  local plain prof f b
  plain="$(run "$dir/b0")"
  prof="$(run "$dir/b1")"

  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$dir/instru.log" 2>&1
  if [ "$clash" = 1 ]; then
    grep -q '^\*\*\* ucase.pas: .*: file left unchanged$' "$dir/instru.log" || fail "$name: no give-up line in the log"
    cmp -s "$orig/ucase.pas" "$proj/ucase.pas" || fail "$name: the unit given up was changed"
    [ -e "$proj/ucase.pas_SAV" ] && fail "$name: a backup was left"
    "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$dir/clean.log" 2>&1
    cmp -s "$orig/ucase.pas" "$proj/ucase.pas" || fail "$name: cleaning changed the unit given up"
    return
  fi
  grep -q "methods instrumented !" "$dir/instru.log" || fail "$name: no summary in the log"
  if grep -q '\*\*\*' "$dir/instru.log"; then
    fail "$name: errors in the run log"; grep '\*\*\*' "$dir/instru.log" | head -3
  fi
  grep -q 'TicEnter' "$proj/ucase.pas" || fail "$name: nothing instrumented"
  if build_main "$proj" "$dir/b2"; then
    [ "$(run "$dir/b2")" = "$plain" ] || fail "$name: without PROFILE the instrumented program prints other output"
  else
    fail "$name: the instrumented unit does not compile without PROFILE"
  fi
  if build_main "$proj" "$dir/b3" -dPROFILE; then
    [ "$(run "$dir/b3")" = "$prof" ] || fail "$name: with PROFILE the instrumented program prints other output"
  else
    fail "$name: the instrumented unit does not compile with PROFILE"
  fi

  mkdir -p "$dir/once"
  for f in "$proj"/*.pas "$proj"/*.lpr "$proj"/*.inc; do
    [ -f "$f" ] && stamp_free "$f" >"$dir/once/$(basename "$f")"
  done
  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$dir/instru2.log" 2>&1 || fail "$name: the second run failed"
  for f in "$dir/once"/*; do
    cmp -s "$f" <(stamp_free "$proj/$(basename "$f")") || fail "$name: $(basename "$f") differs after a second instrumentation"
  done

  "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$dir/clean.log" 2>&1 || fail "$name: cleaning failed"
  for f in "$orig"/*; do
    b="$(basename "$f")"
    if ! cmp -s "$f" "$proj/$b"; then
      fail "$name: $b not given back byte for byte by cleaning"
      diff "$f" "$proj/$b" | head -8
    fi
  done
}

check mid-line-in-uses <<'EOF'
procedure Run;
begin
  Writeln('run');
  {$IFDEF PROFILE} Writeln(DirectorySeparator); {$ENDIF}
end;
--- uses
uses SysUtils{$IFDEF PROFILE}, Classes{$ENDIF};
EOF

check on-a-body-line <<'EOF'
procedure A;
begin
  {$IFDEF PROFILE} WriteLn('p'); {$ENDIF}
  Writeln('A1');
end;
procedure Run;
var x, y: Integer;
begin
  A;
  x := 1; {$IFDEF PROFILE} Writeln('p2'); {$ENDIF} y := 2;
  Writeln(x, y, 1{$IFDEF PROFILE}+2{$ELSE}+3{$ENDIF});
{$IFDEF PROFILE}Writeln('col1');{$ENDIF}
end;
EOF

check multi-line-with-else <<'EOF'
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
EOF

check nested <<'EOF'
procedure Run;
begin
  {$IFDEF PROFILE}
  {$ifdef FPC} Writeln('f'); {$EndIf}
  {$IF defined(FPC)} Writeln('i'); {$IFEND}
  {$IFOPT R+} Writeln('r'); {$ENDIF}
  (*$IFNDEF FPC*) Writeln('n'); (*$ENDIF*)
  {$IFDEF PROFILE} Writeln('pp'); {$ENDIF}
  Writeln('p');
  {$Endif}
  Writeln('after');
  {$IFDEF PROFILE} Writeln('q'); (*$endif*) Writeln('paren');
end;
EOF

check other-letter-cases <<'EOF'
procedure Run;
begin
  {$ifdef profile} Writeln('lower'); {$endif}
  {$IfDef PROFILE}
  Writeln('mixed');
  {$ENDIF}
  {$IFNDEF PROFILE} Writeln('not'); {$ENDIF}
end;
EOF

check next-to-begin-and-end <<'EOF'
procedure A; begin {$IFDEF PROFILE} Writeln('a'); {$ENDIF} end;
procedure Run;
begin {$IFDEF PROFILE} Writeln('in'); {$ENDIF}
  A;
  {$IFDEF PROFILE} Writeln('out'); {$ENDIF} end;
EOF

check directives-inside-strings-and-comments <<'EOF'
procedure Run;
begin
  {$IFDEF PROFILE} Writeln('{$ENDIF}'); // {$ENDIF}
  { {$ENDIF} } (* {$ENDIF} *) Writeln('in');
  {$ENDIF} Writeln('after');
  Writeln('{$IFDEF PROFILE}'); // {$IFDEF PROFILE}
  { {$IFDEF PROFILE} } Writeln('kept');
end;
EOF

# Opened in an include file and closed in the unit (the compiler allows that).
check block-opened-in-an-include <<'EOF'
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

check clash-measurement-unit-in-a-profile-branch 1 <<'EOF'
procedure Run;
begin
end;
--- uses
uses SysUtils{$IFDEF PROFILE}, Ticlink{$ENDIF};
EOF

check clash-a-clause-for-each-branch 1 <<'EOF'
procedure Run;
begin
end;
--- uses
{$IFDEF PROFILE}uses SysUtils, Classes;{$ELSE}uses SysUtils;{$ENDIF}
EOF

check clash-an-implementation-clause-for-profile 1 <<'EOF'
{$ifdef profile}
uses Classes;
{$endif}
procedure Run;
begin
end;
EOF

[ "$fails" = 0 ] && echo "all user PROFILE cases passed"
exit $((fails > 0))
