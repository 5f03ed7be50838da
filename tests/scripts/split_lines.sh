#!/usr/bin/env bash
# Lines where BEGIN or END shares its line with code are split for the inserted lines, over a
# table of shapes, each with CR LF and with LF line ends: the instrumented program compiles and
# prints the same with and without PROFILE, Clean joins every split line back byte for byte,
# and a cleaner that only drops the lines starting with "{$IFDEF PROFILE}" (sed) leaves every
# statement of the user's, so that the program it leaves compiles and prints the same.
# Called as: bash split_lines.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"

need_fpc

run() { "$1/prog" 2>&1 | grep -v '^Ticlink stand-in: '; }
# The text without any blank, tab or line end: the statements and their order.
tokens() { tr -d ' \t\r\n' <"$1"; }

# A case: NAME [ROUTINES], then the implementation part of unit ucase (which declares Run) on
# standard input, written once with CR LF and once with LF line ends. ROUTINES: how many
# routines must be measured.
check() {
  local name="$1" routines="${2:-}" impl ends
  impl="$(cat)"
  for ends in crlf lf; do
    local dir="$work/$name-$ends" orig="$work/$name-$ends/orig" proj="$work/$name-$ends/proj"
    mkdir -p "$orig" "$dir/out"
    { printf 'unit ucase;\n{$mode objfpc}{$H+}\ninterface\nprocedure Run;\nimplementation\n'
      printf '%s\n' "$impl"
      printf 'end.\n'
    } >"$orig/ucase.pas"
    [ "$ends" = crlf ] && sed -i 's/$/\r/' "$orig/ucase.pas"
    printf 'program main;\nuses ucase;\nbegin\n  Run;\nend.\n' >"$orig/main.lpr"
    cp -r "$orig" "$proj"
    printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$proj" "$dir" >"$proj/Tallyrun.ini"
    build_main "$orig" "$dir/b0" || { fail "$name/$ends: the original does not compile"; continue; }
    local plain
    plain="$(run "$dir/b0")"

    "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$dir/instru.log" 2>&1 || fail "$name/$ends: Instrument failed"
    grep -q '\*\*\*' "$dir/instru.log" && fail "$name/$ends: errors in the run log"
    grep -q 'TicEnter' "$proj/ucase.pas" || fail "$name/$ends: nothing instrumented"
    if [ -n "$routines" ] && [ "$(grep -c 'TicEnter' "$proj/ucase.pas")" != "$routines" ]; then
      fail "$name/$ends: $(grep -c 'TicEnter' "$proj/ucase.pas") routines measured, not $routines"
    fi
    if grep -v '^{\$IFDEF PROFILE}' "$proj/ucase.pas" | grep -q '{\$IFDEF PROFILE}'; then
      fail "$name/$ends: inserted text inside a line of the user's"
      grep -n '.{\$IFDEF PROFILE}' "$proj/ucase.pas" | head -3
    fi
    if build_main "$proj" "$dir/b1" -dPROFILE; then
      [ "$(run "$dir/b1")" = "$plain" ] || fail "$name/$ends: with PROFILE the program prints other output"
    else
      fail "$name/$ends: the instrumented unit does not compile with PROFILE"
    fi
    if build_main "$proj" "$dir/b2"; then
      [ "$(run "$dir/b2")" = "$plain" ] || fail "$name/$ends: without PROFILE the program prints other output"
    else
      fail "$name/$ends: the instrumented unit does not compile without PROFILE"
    fi

    # The line-dropping cleaner on a copy.
    cp -r "$proj" "$dir/dropped"
    sed -i '/^{\$IFDEF PROFILE}/d' "$dir/dropped/ucase.pas"
    [ "$(tokens "$dir/dropped/ucase.pas")" = "$(tokens "$orig/ucase.pas")" ] ||
      fail "$name/$ends: dropping the inserted lines took some of the user's text"
    if build_main "$dir/dropped" "$dir/b3"; then
      [ "$(run "$dir/b3")" = "$plain" ] || fail "$name/$ends: the dropped-lines program prints other output"
    else
      fail "$name/$ends: what the line-dropping cleaner leaves does not compile"
    fi

    "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$dir/clean.log" 2>&1 || fail "$name/$ends: Clean failed"
    if ! cmp -s "$orig/ucase.pas" "$proj/ucase.pas"; then
      fail "$name/$ends: Clean did not give the unit back byte for byte"
      diff <(cat -A "$orig/ucase.pas") <(cat -A "$proj/ucase.pas") | head -6
    fi
  done
}

check one-line-routine <<'EOF'
procedure P; begin Writeln('p'); end;
procedure Run; begin P; end;
EOF

check code-after-begin <<'EOF'
procedure Run;
begin Writeln('a');
  Writeln('b');
end;
EOF

check code-before-end <<'EOF'
procedure Run;
begin
  Writeln('a');
  Writeln('b'); end;
EOF

check begin-on-the-header-line <<'EOF'
function F(x: Integer): Integer; begin Result := x + 1;
end;
procedure Run; begin
  Writeln(F(1)); end;
EOF

check tabs <<'EOF'
procedure P;	begin	Writeln('p');	end;	
procedure Run;
	begin	P;
	Writeln('r');	end;
EOF

check trailing-comments <<'EOF'
procedure P; begin { c } Writeln('p'); (* d *) end; // e
procedure Q; begin end; { empty }
procedure Run;
begin Q; // go
  P; { last } end; // run
EOF

check no-blanks-at-the-joints <<'EOF'
procedure P;begin;Writeln('p');end;
procedure Run;
begin;P;
  if True then begin Writeln('t'); end;end;
EOF

check nested-routine-and-method <<'EOF'
type
  TFoo = class
    procedure Bar;
  end;
procedure TFoo.Bar; begin Writeln('bar'); end;
procedure Run;
  procedure N; begin Writeln('n'); end;
var f: TFoo;
begin f := TFoo.Create; f.Bar; N; f.Free; end;
EOF

check initialization-part <<'EOF'
procedure Run;
begin
  Writeln('run');
end;
initialization
  begin Writeln('i');
  Writeln('j'); end;
EOF

check routines-starting-where-others-end 6 <<'EOF'
procedure P; begin Writeln('p'); end; procedure Q; begin Writeln('q'); end;
procedure R;
begin
  Writeln('r');
end; procedure S; begin Writeln('s');
end; function F: Integer; begin Result := 1 end;
procedure Run; begin P; Q; R; S; Writeln(F); end;
EOF

check routines-starting-where-nested-ones-end 6 <<'EOF'
procedure B; forward; procedure C; begin B; end;
procedure B;
  procedure N;
  begin
    Writeln('n');
  end;begin N;
end;
procedure Run;
  procedure M;
    procedure I; begin Writeln('i'); end; begin I; end; begin
  M; C;
end;
EOF

check operators-without-blanks 5 <<'EOF'
type
  TBig = record v: Integer; end;
operator+(const a, b: TBig): TBig; begin Result.v := a.v + b.v; end;
operator*(const a, b: TBig): TBig;
begin
  Result.v := a.v * b.v;
end;
operator:=(const i: Integer): TBig; begin Result.v := i; end;
operator<>(const a, b: TBig): Boolean; begin Result := a.v <> b.v; end;
procedure Run;
var a, b: TBig;
begin
  a := 2; b := 3;
  Writeln((a + b).v, ' ', (a * b).v, ' ', a <> b);
end;
EOF

[ "$fails" = 0 ] && echo "all split-line shapes passed"
exit $((fails > 0))
