#!/usr/bin/env bash
# Corpus test over Pascal code written elsewhere: the Free Pascal sources of Debian's
# fpc-source package. Every unit of the chosen directories (.pp copied as .pas) and their
# include files go into a temporary project per directory, are instrumented and cleaned, and
# must come back byte for byte, line ends included; the one exception is a line that
# instrumentation broke in two (code right after a BEGIN, as in fcl-stl's "begin;"), which
# cleaning leaves broken: such a file must differ only by those breaks (see same_text.py).
# The files given up must be the ones listed in tests/data/corpus/fpcsrc.given-up. A few whole
# packages are then instrumented and must still compile with and without PROFILE.
# Called as: bash corpus_fpcsrc.sh BIN_DIR SOURCE_DIR   (KES_CORPUS_VERBOSE=1 lists every file)
set -uo pipefail
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
tool="$bin/engine-run"
stub="$src/tests/data/ticstub"
fpcsrc="${KES_FPCSRC:-/usr/share/fpcsrc/3.2.2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
source "$(dirname "$0")/given_up.bash"

if [ ! -d "$fpcsrc/rtl" ]; then echo "fpc-source missing ($fpcsrc): skipped"; exit 0; fi
[ -x "$tool" ] || { echo "FAIL engine-run missing: $tool"; exit 1; }

dirs=(
  rtl/objpas rtl/inc
  packages/fcl-base/src packages/fcl-json/src packages/fcl-xml/src packages/fcl-process/src
  packages/fcl-fpcunit/src packages/fcl-passrc/src packages/paszlib/src packages/hash/src
  packages/rtl-objpas/src/inc packages/fcl-image/src packages/fcl-web/src/base
  packages/fcl-db/src/base packages/fcl-res/src packages/fcl-stl/src packages/regexpr/src
  packages/fcl-js/src
)
# KES_CORPUS_DIRS="a b": only these directories (and no package compiles).
if [ -n "${KES_CORPUS_DIRS:-}" ]; then read -r -a dirs <<<"$KES_CORPUS_DIRS"; fi

# Copies the units (as .pas) and include files of DIR into PROJ, with a main file.
fill() {
  local from="$1" proj="$2" f b
  mkdir -p "$proj/out"
  for f in "$from"/*.pp "$from"/*.pas "$from"/*.inc; do
    [ -f "$f" ] || continue
    b="$(basename "$f")"
    case "$b" in *.pp) b="${b%.pp}.pas" ;; esac
    cp "$f" "$proj/$b"
  done
  printf 'program corpusmain;\nbegin\nend.\n' >"$proj/corpusmain.lpr"
  { echo "[PROFILER]"; echo "PROJEKT=$proj/corpusmain.lpr"; echo "EXEPFAD=$proj/out"
    echo "SUCHPFAD="; echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64 FPC_HAS_FEATURE_THREADING"
    echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=1"; } >"$proj/Tallyrun.ini"
}

compare_py="$work/compare.py"
cat >"$compare_py" <<'PY'
import os, sys
orig, proj, label, verbose, helpers = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1", sys.argv[5]
sys.path.insert(0, helpers)
from same_text import compare
counts = {"identical": 0, "split": 0, "differs": 0, "instrumented": 0}
failed = []
for name in sorted(os.listdir(orig)):
    if not name.endswith((".pas", ".inc")):
        continue
    a = open(os.path.join(orig, name), "rb").read()
    b = open(os.path.join(proj, name), "rb").read()
    rule = compare(a, b)
    if rule == "differs":
        failed.append(name)
    counts[rule] += 1
    if verbose or rule != "identical":
        print("  %s/%s: %s" % (label, name, rule))
ins = os.path.join(proj, ".instrumented")
if os.path.exists(ins):
    counts["instrumented"] = len(open(ins).read().split())
print("%s: %d files: %d identical, %d identical but for split lines, %d differ; %d had been instrumented"
      % (label, sum(counts[k] for k in ("identical", "split", "differs")), counts["identical"],
         counts["split"], counts["differs"], counts["instrumented"]))
sys.exit(1 if failed else 0)
PY

total_files=0
for d in "${dirs[@]}"; do
  [ -d "$fpcsrc/$d" ] || continue
  label="${d//\//_}"
  proj="$work/$label/proj"
  orig="$work/$label/orig"
  fill "$fpcsrc/$d" "$proj"
  mkdir -p "$orig" && cp "$proj"/*.pas "$proj"/*.inc "$orig"/ 2>/dev/null
  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$work/$label/instru.log" 2>&1 || fail "$label: instrumenting ended with $?"
  grep -q "methods instrumented !" "$work/$label/instru.log" || fail "$label: the run did not end with its summary"
  # Which files got the header (were instrumented) before cleaning.
  (cd "$proj" && for f in *.pas *.inc; do
     [ -f "$f" ] && head -c 200 "$f" | grep -q 'WARNINGS OFF' && echo "$f"
   done) >"$proj/.instrumented" 2>/dev/null
  # Every procedure number once.
  dup=$(sed 1d "$proj/out/ticroster.asc" 2>/dev/null | sed 's/^+//; s/,.*//' | sort | uniq -d | head -3)
  [ -z "$dup" ] || fail "$label: numbers listed twice: $dup"
  "$tool" CLEAN 64 "$proj/Tallyrun.ini" >"$work/$label/clean.log" 2>&1 || fail "$label: cleaning ended with $?"
  # -B: the helper is imported from the checkout, where no test writes its byte code.
  python3 -B "$compare_py" "$orig" "$proj" "$label" "${KES_CORPUS_VERBOSE:-0}" "$src/tests/scripts" || fail "$label: files not given back"
  n=$(ls "$orig" | wc -l)
  total_files=$((total_files + n))
  given_up_note "$label" "$work/$label/instru.log" "$proj"
done
echo "corpus: $total_files files"
given_up_check fpcsrc

# Whole packages that must still compile once instrumented, with and without PROFILE.
# package DIR PROGRAM_USES [MAIN_BLOCK_STATEMENTS]
package() {
  local d="$1" units="$2" body="${3:-}" label proj
  label="pkg_${d//\//_}"
  proj="$work/$label"
  fill "$fpcsrc/$d" "$proj"
  printf 'program corpusmain;\n{$mode objfpc}{$H+}\nuses %s;\nbegin\n%s\nend.\n' "$units" "$body" >"$proj/corpusmain.lpr"
  compile() {
    rm -rf "$proj/units" && mkdir -p "$proj/units"
    (cd "$proj" && fpc -B -Fu"$stub" -Fu"$proj" -Fi"$proj" -FU"$proj/units" -o"$proj/units/prog" "$@" corpusmain.lpr) >"$proj/fpc.log" 2>&1
  }
  compile || { fail "$label: does not compile before instrumentation"; grep -E "Error|Fatal" "$proj/fpc.log" | head -5; return; }
  "$tool" INSTRU 64 "$proj/Tallyrun.ini" >"$proj/instru.log" 2>&1 || fail "$label: instrumenting ended with $?"
  local n
  n=$(sed -n 's/^ \([0-9]*\)  methods instrumented !.*/\1/p' "$proj/instru.log")
  if compile -dPROFILE; then
    # The units' initialization and finalization parts run: every entry must meet its exit
    # (the stand-in measurement unit ends the program with code 3 otherwise).
    if "$proj/units/prog" >"$proj/run.log" 2>&1; then
      echo "  $label: $n routines instrumented, compiles with PROFILE and runs${body:+: $(head -c 120 "$proj/run.log" | tr '\n' ' ')}"
    else
      fail "$label: the PROFILE build does not run cleanly: $(head -3 "$proj/run.log")"
    fi
  else
    fail "$label: instrumented sources do not compile with PROFILE"; grep -E "Error|Fatal" "$proj/fpc.log" | head -5
  fi
  compile || { fail "$label: instrumented sources do not compile without PROFILE"; grep -E "Error|Fatal" "$proj/fpc.log" | head -5; }
}
if command -v fpc >/dev/null && [ -z "${KES_CORPUS_DIRS:-}" ]; then
  package packages/fcl-json/src "sysutils, fpjson, jsonparser, jsonscanner, jsonconf" \
    "with GetJSON('{\"a\": [1, 2.5, {\"b\": \"c\"}], \"d\": null}') do begin WriteLn(AsJSON); Free; end;
     try GetJSON('{bad'); except on E: Exception do WriteLn('refused'); end;"
  package packages/fcl-base/src "contnrs, inifiles, base64, custapp, idea, blowfish, uriparser, avl_tree, fptimer, syncobjs, streamex, maskutils"
  package packages/hash/src "md5, sha1, crc, hmac" "WriteLn(MD5Print(MD5String('abc')), ' ', SHA1Print(SHA1String('abc')));"
  package packages/regexpr/src "regexpr"
  package packages/fcl-passrc/src "pastree, pscanner, pparser, paswrite, passrcutil"
  package packages/fcl-xml/src "dom, xmlread, xmlwrite, xmlutils, xpath, sax, sax_html, dom_html, xmlconf"
  package packages/fcl-stl/src "gvector, gdeque, gstack, gqueue, gset, gmap, ghashset, ghashmap, gutil, garrayutils, gpriorityqueue"
  package packages/rtl-objpas/src/inc "strutils, dateutils, variants, varutils, convutils, stdconvs, fmtbcd, widestrutils"
  package packages/fcl-js/src "jsbase, jstree, jsscanner, jsparser, jswriter, jstoken"
fi

[ "$fails" = 0 ] && echo "corpus passed"
exit $((fails > 0))
