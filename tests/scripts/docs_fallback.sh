#!/usr/bin/env bash
# The way out that docs/profiling.md gives for sources instrumented when the tool is gone: its
# commands, run as printed on an instrumented project, take out only inserted lines. A user's own
# PROFILE block stays whole, the files without the header are not touched, and what is left
# compiles without PROFILE and prints what the original prints.
# Called as: bash docs_fallback.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/project_common.bash"

need_fpc

doc="$src/docs/profiling.md"
# The commands: the indented block from the sed script's here-document to the end of the loop.
awk '/^    cat >inserted.sed/ { on = 1 } on { sub(/^    /, ""); print } on && /^done$/ { exit }' \
  "$doc" >"$work/fallback.sh"
grep -q 'inserted.sed' "$work/fallback.sh" || { echo "FAIL no fallback commands in $doc"; exit 1; }

orig="$work/orig" proj="$work/proj"
mkdir -p "$orig" "$work/out"
printf 'program main;\n{$mode objfpc}\nuses u;\nbegin\n  Run;\nend.\n' >"$orig/main.lpr"
cat >"$orig/u.pas" <<'EOF'
unit u;
{$mode objfpc}{$H+}
interface
uses SysUtils;
procedure Run;
implementation
procedure Run;
begin
{$IFDEF PROFILE}
  writeln('profiling');
{$ENDIF}
  writeln('run'); end;
end.
EOF
# Never instrumented (no routine to measure): the fallback must leave it alone.
printf 'unit w;\ninterface\nconst\n{$IFDEF PROFILE} {$O-} {$ENDIF }\n  K = 1;\nimplementation\nend.\n' >"$orig/w.pas"
cp -r "$orig" "$proj"
printf '[PROFILER]\nPROJEKT=%s/main.lpr\nEXEPFAD=%s/out\nSUCHPFAD=\n' "$proj" "$work" >"$proj/Tallyrun.ini"
"$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$work/instru.log" 2>&1 || fail "Instrument failed"
grep -q TicEnter "$proj/u.pas" || fail "nothing instrumented"
cp "$proj/w.pas" "$work/w.instrumented"

(cd "$proj" && bash "$work/fallback.sh") >"$work/fallback.log" 2>&1

# The statements stay, in order (a patched uses clause keeps its patch, which it may).
tokens() { sed 's/{\$IFNDEF PROFILE};{\$ELSE}{},Ticlink, Ticlive;{\$ENDIF}/;/' "$1" | tr -d ' \t\r\n'; }
[ "$(tokens "$proj/u.pas")" = "$(tokens "$orig/u.pas")" ] || fail "the fallback took some of the user's text"
for l in "{\$IFDEF PROFILE}" "  writeln('profiling');" "{\$ENDIF}"; do
  grep -qxF -- "$l" "$proj/u.pas" || fail "the user's line '$l' was taken"
done
grep -qE '^\{\$IFDEF PROFILE\}.*(TicEnter|TicExit|WARNINGS OFF|Do not delete|Otherwise sources|USES Ticlink|Line split)' \
  "$proj/u.pas" && fail "inserted lines stay: $(grep -n 'PROFILE}.*Tic' "$proj/u.pas" | head -3)"
cmp -s "$work/w.instrumented" "$proj/w.pas" || fail "a file without the header was changed"
grep -q 'IFDEF PROFILE}.*WARNINGS' "$proj/main.lpr" && fail "the program file's header stays"

compile() {  # DIR OUT
  rm -rf "$2" && mkdir -p "$2/units"
  (cd "$1" && fpc -B -Fu"$stub" -FU"$2/units" -o"$2/prog" main.lpr >"$2/fpc.log" 2>&1) ||
    { grep -E "Error|Fatal" "$2/fpc.log" | head -5; return 1; }
}
if compile "$orig" "$work/b0" && compile "$proj" "$work/b1"; then
  [ "$("$work/b1/prog" 2>&1)" = "$("$work/b0/prog" 2>&1)" ] || fail "what the fallback leaves prints other output"
else
  fail "what the fallback leaves does not compile without PROFILE"
fi

[ "$fails" -eq 0 ] || { echo "$fails failure(s)"; cat "$work/fallback.log"; exit 1; }
echo "all passed"
