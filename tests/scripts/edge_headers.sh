#!/usr/bin/env bash
# A program with a forward declaration whose name holds the directive word, a body opened by
# "begin asm", and include files after its uses clause (one in a subdirectory): instrumented
# through the engine-run tool, it compiles with PROFILE, pairs every entry with an exit and
# prints what the original prints; cleaning gives every file back, include files too.
# Called as: bash edge_headers.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"
# Without fpc the compile checks would pass unseen.
need_fpc

p="$work/proj"
mkdir -p "$p/inc" "$work/out"
cat >"$p/edge.lpr" <<'PAS'
program edge;
{$mode objfpc}{$H+}
uses Classes;

procedure Forwarded; forward;

procedure Twice(var n: Integer);
begin asm
  nop
end;
  n := n * 2;
end;

{$I inc/body.inc}

procedure Forwarded;
var n: Integer;
begin
  n := 21;
  Twice(n);
  Writeln(n);
  FromInclude;
end;

begin
  Forwarded;
  {$I inc/main.inc}
end.
PAS
printf 'procedure FromInclude;\nbegin\n  Writeln(%s);\nend;\n' "'inc'" >"$p/inc/body.inc"
printf '  Writeln(%s);\n' "'main'" >"$p/inc/main.inc"
cp -r "$p" "$work/orig"
{ echo "[PROFILER]"; echo "PROJEKT=$p/edge.lpr"; echo "EXEPFAD=$work/out"; echo "SUCHPFAD="; } >"$work/Tallyrun.ini"

compile() {  # DIR OUT [fpc options]
  local dir="$1" out="$2"
  shift 2
  rm -rf "$out" && mkdir -p "$out/units"
  (cd "$dir" && fpc -B -Fu"$stub" -FU"$out/units" -o"$out/prog" "$@" edge.lpr >"$out/fpc.log" 2>&1) ||
    { grep -E "Error|Fatal" "$out/fpc.log" | head -20; return 1; }
}

"$tool" INSTRU 64 "$work/Tallyrun.ini" >"$work/instru.log" 2>&1 || fail "instrumenting ended with $?"
grep -q '\*\*\*' "$work/instru.log" && { fail "errors in the run log"; grep '\*\*\*' "$work/instru.log"; }
list="$(sed 1d "$work/out/ticroster.asc" 2>/dev/null | sed 's/;.*//; s/^[0-9]*,//' | tr '\n' ' ')"
[ "$list" = "edge-Twice inc/body.inc-FromInclude edge-Forwarded " ] ||
  [ "$list" = "edge-Twice body.inc-FromInclude edge-Forwarded " ] || fail "procedure list: [$list]"
# The exit line of Twice stands right before the body's own END, after the asm block.
grep -A1 -n 'n := n \* 2;' "$p/edge.lpr" | grep -q 'TicExit' || fail "Twice: exit block not at the body's end"
for f in inc/body.inc inc/main.inc; do
  grep -q 'IFDEF PROFILE' "$p/$f" || fail "$f not followed by instrumenting"
done

compile "$work/orig" "$work/plain" || fail "the original does not compile"
want="$("$work/plain/prog" 2>&1)"
if compile "$p" "$work/prof" -dPROFILE; then
  got="$("$work/prof/prog" 2>&1)" || fail "the PROFILE build failed: $got"
  [ "$got" = "$want" ] || fail "the PROFILE build prints [$got], not [$want]"
else
  fail "the instrumented program does not compile with PROFILE"
fi
rm -rf "$p"/*.o "$p"/*.ppu

"$tool" CLEAN 64 "$work/Tallyrun.ini" >"$work/clean.log" 2>&1 || fail "cleaning ended with $?"
# Every file comes back byte for byte ("begin asm" took the entry text within its line).
for f in edge.lpr inc/body.inc inc/main.inc; do
  cmp -s "$work/orig/$f" "$p/$f" || { fail "$f not given back by cleaning"; diff "$work/orig/$f" "$p/$f" | head; }
done
left="$(cd "$p" && find . -type f ! -name profile.log | sort | tr '\n' ' ')"
[ "$left" = "./edge.lpr ./inc/body.inc ./inc/main.inc " ] || fail "files left after cleaning: $left"

[ "$fails" = 0 ] && echo "edge headers: all passed"
exit $((fails > 0))
