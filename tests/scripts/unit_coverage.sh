#!/usr/bin/env bash
# Units the engine once left unmeasured without a word, through the engine-run tool: operators
# of advanced records and plain operators (objfpc and delphi modes), a type chosen by
# {$if ...}{$ifend}{$endif} on one line, mixed line ends, a program without uses clause whose
# mode follows its header, and a Lazarus package's own main unit. Each instrumented program
# compiles with and without PROFILE, prints what the original prints and pairs every entry with
# an exit; cleaning gives every file back byte for byte; the package's main unit is never touched.
# Called as: bash unit_coverage.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"
# Without fpc the compile checks would pass unseen.
need_fpc

settings() {  # PROJECT_FILE OUT_DIR
  { echo "[PROFILER]"; echo "PROJEKT=$1"; echo "EXEPFAD=$2"; echo "SUCHPFAD="; } >"$(dirname "$1")/Tallyrun.ini"
}
listed() {  # OUT_DIR: the names of the procedure list, without numbers and places
  sed 1d "$1/ticroster.asc" 2>/dev/null | sed 's/;.*//; s/^+*[0-9]*,//' | tr '\n' ' '
}
compile() {  # DIR MAIN OUT [fpc options]
  local dir="$1" main="$2" out="$3"
  shift 3
  rm -rf "$out" && mkdir -p "$out/units"
  (cd "$dir" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" "$main" >"$out/fpc.log" 2>&1) ||
    { grep -E "Error|Fatal" "$out/fpc.log" | head -20; return 1; }
}
# Instrument, compile both ways and compare the output, clean, compare every file.
road() {  # NAME DIR MAIN WANTED_LIST
  local name="$1" p="$2" main="$3" want="$4"
  cp -r "$p" "$work/$name.orig"
  settings "$p/$main" "$work/$name.out"
  mkdir -p "$work/$name.out"
  "$tool" INSTRU 64 "$p/Tallyrun.ini" >"$work/$name.instru" 2>&1 || fail "$name: instrumenting ended with $?"
  grep -q '\*\*\*' "$work/$name.instru" && { fail "$name: errors in the run log"; grep '\*\*\*' "$work/$name.instru"; }
  local got
  got="$(listed "$work/$name.out")"
  [ "$got" = "$want" ] || fail "$name: procedure list [$got], not [$want]"
  compile "$work/$name.orig" "$main" "$work/$name.plain" || fail "$name: the original does not compile"
  local plain prof
  plain="$("$work/$name.plain/prog" 2>&1)"
  compile "$p" "$main" "$work/$name.nop" || fail "$name: the instrumented sources do not compile without PROFILE"
  if compile "$p" "$main" "$work/$name.prof" -dPROFILE; then
    prof="$("$work/$name.prof/prog" 2>&1)" || fail "$name: the PROFILE build failed: $prof"
    [ "$prof" = "$plain" ] || fail "$name: the PROFILE build prints [$prof], not [$plain]"
  else
    fail "$name: the instrumented sources do not compile with PROFILE"
  fi
  "$tool" CLEAN 64 "$p/Tallyrun.ini" >"$work/$name.clean" 2>&1 || fail "$name: cleaning ended with $?"
  rm -f "$p/Tallyrun.ini" "$p/profile.log" "$work/$name.orig/Tallyrun.ini"
  diff -r "$work/$name.orig" "$p" >/dev/null || { fail "$name: not given back by cleaning"; diff -r "$work/$name.orig" "$p" | head; }
}

# Operators, a one-line {$ifend}{$endif}, mixed line ends.
p="$work/ops"
mkdir -p "$p"
cat >"$p/ops.lpr" <<'PAS'
program ops;
{$mode objfpc}{$H+}
uses vecs, dvecs, quads;
begin
  ShowVecs;
  ShowDVecs;
  ShowQuads;
end.
PAS
cat >"$p/vecs.pas" <<'PAS'
unit vecs;
{$mode objfpc}{$H+}
{$modeswitch advancedrecords}
interface
type
  TVec = record
    X, Y: Integer;
    class operator +(const A, B: TVec): TVec;
    class operator :=(N: Integer): TVec;
  end;
operator * (const A: TVec; K: Integer) R: TVec;
operator = (const A, B: TVec) R: Boolean;
procedure ShowVecs;
implementation
class operator TVec.+(const A, B: TVec): TVec;
begin
  Result.X := A.X + B.X;
  Result.Y := A.Y + B.Y;
end;

class operator TVec.:= (N: Integer): TVec;
begin
  Result.X := N;
  Result.Y := N;
end;

operator * (const A: TVec; K: Integer) R: TVec;
begin
  R.X := A.X * K;
  R.Y := A.Y * K;
end;

operator = (const A, B: TVec) R: Boolean;
begin
  R := (A.X = B.X) and (A.Y = B.Y);
end;

procedure ShowVecs;
var V: TVec;
begin
  V := 2;
  V := (V + V) * 3;
  WriteLn(V.X, ' ', V.Y, ' ', V = V);
end;

end.
PAS
cat >"$p/dvecs.pas" <<'PAS'
unit dvecs;
{$mode delphi}
interface
type
  TDVec = record
    X: Integer;
    class operator Add(const A, B: TDVec): TDVec;
    class operator Implicit(N: Integer): TDVec;
    class operator Implicit(const A: TDVec): Integer;
  end;
procedure ShowDVecs;
implementation
class operator TDVec.Add(const A, B: TDVec): TDVec;
begin
  Result.X := A.X + B.X;
end;

class operator TDVec.Implicit(N: Integer): TDVec;
begin
  Result.X := N;
end;

class operator TDVec.Implicit(const A: TDVec): Integer;
begin
  Result := A.X;
end;

procedure ShowDVecs;
var D: TDVec;
    N: Integer;
begin
  D := 5;
  N := D + D;
  WriteLn(N);
end;

end.
PAS
# CR LF lines, one LF line and a lone CR among them.
printf '%s\r\n' 'unit quads;' '{$mode objfpc}' 'interface' 'type' \
  '  TQ = {$ifdef FPC}QWord{$else}{$if defined(X)}UInt64{$ifend}{$endif};' \
  'function Twice(Q: TQ): TQ;' 'procedure ShowQuads;' 'implementation' 'function Twice(Q: TQ): TQ;' >"$p/quads.pas"
printf '%s\n' 'begin' >>"$p/quads.pas"
printf '%s\r\n' '  Result := Q * 2;' 'end;' '' 'procedure ShowQuads;' >>"$p/quads.pas"
printf '%s\r' 'begin' >>"$p/quads.pas"
printf '%s\r\n' '  WriteLn(Twice(21));' 'end;' '' 'end.' >>"$p/quads.pas"
road ops "$p" ops.lpr "dvecs-TDVec.Add dvecs-TDVec.Implicit dvecs-TDVec.Implicit#2 dvecs-ShowDVecs quads-Twice quads-ShowQuads vecs-TVec.+ vecs-TVec.:= vecs-* vecs-= vecs-ShowVecs "

# A program without uses clause whose mode and switches follow its header.
p="$work/bare"
mkdir -p "$p"
cat >"$p/bare.lpr" <<'PAS'
program bare;
{$mode objfpc}{$H+}

procedure Hello;
begin
  WriteLn('hello');
end;

begin
  Hello;
end.
PAS
road bare "$p" bare.lpr "bare-Hello "

# A package: its main unit, written by Lazarus, stays as it is (no backup, no rewrite).
p="$work/pkg"
mkdir -p "$p"
cat >"$p/mypkg.lpk" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <Package Version="5">
    <Name Value="mypkg"/>
    <Files>
      <Item>
        <Filename Value="pkgunit.pas"/>
        <UnitName Value="pkgunit"/>
      </Item>
    </Files>
  </Package>
</CONFIG>
XML
cat >"$p/mypkg.pas" <<'PAS'
{ This file was automatically created by Lazarus. Do not edit!
  This source is only used to compile and install the package.
 }

unit mypkg;

{$warn 5023 off : no warning about unused units}
interface

uses
  pkgunit, LazarusPackageIntf;

implementation

procedure Register;
begin
  RegisterUnit('pkgunit', @pkgunit.Register);
end;

initialization
  RegisterPackage('mypkg', @Register);
end.
PAS
cat >"$p/pkgunit.pas" <<'PAS'
unit pkgunit;
{$mode objfpc}
interface
procedure Register;
implementation
procedure Register;
begin
end;
end.
PAS
cp -r "$p" "$work/pkg.orig"
before="$(stat -c '%i %Y' "$p/mypkg.pas")"
settings "$p/mypkg.lpk" "$work/pkg.out"
mkdir -p "$work/pkg.out"
"$tool" INSTRU 64 "$p/Tallyrun.ini" >"$work/pkg.instru" 2>&1 || fail "pkg: instrumenting ended with $?"
grep -q '\*\*\*' "$work/pkg.instru" && { fail "pkg: errors in the run log"; grep '\*\*\*' "$work/pkg.instru"; }
grep -q 'mypkg.pas: the package.s main unit' "$work/pkg.instru" || fail "pkg: the main unit is not named in the log"
cmp -s "$work/pkg.orig/mypkg.pas" "$p/mypkg.pas" || fail "pkg: the package's main unit was rewritten"
[ "$(stat -c '%i %Y' "$p/mypkg.pas")" = "$before" ] || fail "pkg: the package's main unit was touched"
[ -e "$p/mypkg.pas_SAV" ] && fail "pkg: the package's main unit got a backup"
grep -q 'IFDEF PROFILE' "$p/pkgunit.pas" || fail "pkg: the package's own unit was not instrumented"
[ "$(listed "$work/pkg.out")" = "pkgunit-Register " ] || fail "pkg: procedure list [$(listed "$work/pkg.out")]"
"$tool" CLEAN 64 "$p/Tallyrun.ini" >"$work/pkg.clean" 2>&1 || fail "pkg: cleaning ended with $?"
for f in mypkg.pas pkgunit.pas mypkg.lpk; do
  cmp -s "$work/pkg.orig/$f" "$p/$f" || { fail "pkg: $f not given back"; diff "$work/pkg.orig/$f" "$p/$f" | head; }
done

[ "$fails" = 0 ] && echo "unit coverage: all passed"
exit $((fails > 0))
