#!/usr/bin/env bash
# A routine whose BEGIN or END stands in a branch of a conditional on PROFILE has another BEGIN
# or END in the build with PROFILE than in the build without: it is left unmeasured with a
# "***" line naming the file and the line (where its END does, its file is left unchanged), and
# the program still compiles and prints the same with and without PROFILE, its other routines
# measured. Clean gives every file back byte for byte.
# Called as: bash profile_structure.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"

need_fpc

run() { "$1/prog" 2>&1 | grep -v '^Ticlink stand-in: '; }

orig="$work/orig" proj="$work/proj"
mkdir -p "$orig" "$work/out"
cat >"$orig/ubegin.pas" <<'EOF'
unit ubegin;
{$mode objfpc}{$H+}
interface
procedure Run;
procedure Other;
implementation
procedure Run;
{$IFDEF PROFILE}
var t: Int64;
begin
  t := 1; writeln(t);
{$ELSE}
begin
{$ENDIF}
  writeln('x');
end;
procedure Other;
begin
  writeln('o');
end;
end.
EOF
cat >"$orig/uend.pas" <<'EOF'
unit uend;
{$mode objfpc}{$H+}
interface
procedure RunEnd;
implementation
procedure RunEnd;
begin
  writeln('y');
{$IFDEF PROFILE}
  writeln('p');
end;
{$ELSE}
end;
{$ENDIF}
end.
EOF
printf 'program main;\n{$mode objfpc}{$H+}\nuses ubegin, uend;\nbegin\n  Run; Other; RunEnd;\nend.\n' >"$orig/main.lpr"
cp -r "$orig" "$proj"
printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$proj" "$work" >"$proj/Tallyrun.ini"

build_main "$orig" "$work/b0" || fail "the original does not compile without PROFILE"
build_main "$orig" "$work/b0p" -dPROFILE || fail "the original does not compile with PROFILE"
plain="$(run "$work/b0")"
profiled="$(run "$work/b0p")"

"$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$work/instru.log" 2>&1 || fail "Instrument failed"
grep -q '^\*\*\* ubegin.pas line 13: the body of Run begins in a branch of a conditional on PROFILE: not measured$' \
  "$work/instru.log" || fail "no line names Run's BEGIN"
grep -q '^\*\*\* uend.pas line 13: the body of RunEnd ends in a branch of a conditional on PROFILE: file left unchanged$' \
  "$work/instru.log" || fail "no line names RunEnd's END"
[ "$(grep -c 'TicEnter' "$proj/ubegin.pas")" = 1 ] || fail "Other is not measured (or Run is)"
cmp -s "$orig/uend.pas" "$proj/uend.pas" || fail "uend.pas was changed"
if build_main "$proj" "$work/b1" -dPROFILE; then
  [ "$(run "$work/b1")" = "$profiled" ] || fail "with PROFILE the program prints other output"
else
  fail "the instrumented program does not compile with PROFILE"
fi
if build_main "$proj" "$work/b2"; then
  [ "$(run "$work/b2")" = "$plain" ] || fail "without PROFILE the program prints other output"
else
  fail "the instrumented program does not compile without PROFILE"
fi

"$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$work/clean.log" 2>&1 || fail "Clean failed"
for f in ubegin.pas uend.pas main.lpr; do
  cmp -s "$orig/$f" "$proj/$f" || fail "Clean did not give $f back byte for byte"
done

[ "$fails" = 0 ] && echo "routines on PROFILE left out, both builds compile"
exit $((fails > 0))
