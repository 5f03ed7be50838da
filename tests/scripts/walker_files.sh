#!/usr/bin/env bash
# Which files a walk touches: //PROFILE-NO files, read-only files, UTF-16 big-endian files,
# files whose backup name is taken, files named with IN paths outside the walked directories
# (read, never written: they lie outside the project's directories), another program file (left
# unchanged, with a word), and a Delphi project. Called as: bash walker_files.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

unit() {  # unit FILE NAME
  crlf "$1" "unit $2;" "interface" "implementation" "procedure P$2;" "begin" "end;" "end."
}

p="$work/proj"
mkdir -p "$p/out" "$work/far"
crlf "$p/demo.lpr" "program demo;" "uses a, Foo in '../far/foo.pas';" "begin" "end."
crlf "$p/tool.lpr" "program tool;" "uses a;" "begin" "end."
unit "$p/a.pas" a
crlf "$p/no1.pas" "//profile-no: generated" "unit no1;" "interface" "implementation" "procedure Q;" "begin" "end;" "end."
crlf "$p/no2.pas" "unit no2; " "//PROFILE-NO" "interface" "implementation" "procedure Q;" "begin" "end;" "end."
unit "$p/ro.pas" ro
chmod 0444 "$p/ro.pas"
printf '\xfe\xff\x00u\x00n\x00i\x00t\x00 \x00b\x00e\x00;\x00\r\x00\n' >"$p/be.pas"
unit "$p/kept.pas" kept
printf 'the only copy of an earlier original\r\n' >"$p/kept.pas_SAV"
unit "$p/z.pas" z
unit "$work/far/foo.pas" foo
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out"
snapshot "$p" before
snapshot "$work/far" far

run instru INSTRU "$p"
check "exit code" [ "$(cat "$work/instru.rc")" = 0 ]
sed -n '/^==============$/,$p' "$work/instru.out" >"$work/walk.txt"
expect_lines "instrument walk" "$work/walk.txt" \
  "==============" "Directory: $p/" \
  "*** File $p/ro.pas is read-only: not processed" \
  "   --- demo.lpr" "   --- tool.lpr" "   tool.lpr: not the project's program: left unchanged" "   --- a.pas" \
  "*** UCS 2 Big Endian not supported: be.pas" \
  "*** Backup file exists already: $p/kept.pas_SAV (kept.pas left untouched)" \
  "   --- z.pas" \
  "Not yet processed files named in the Uses-statement of the DPR-file:" \
  "*** File $work/far/foo.pas ($work/far/foo.pas) lies outside the project's directories: not processed, its routines are not measured; to measure them add $work/far/ to the search path" \
  "" " 2  methods instrumented !" " No of errors/warnings: 3"
for f in tool.lpr no1.pas no2.pas ro.pas be.pas kept.pas kept.pas_SAV; do
  check "$f untouched" cmp -s "$p/$f" "$work/snap-before/$f"
done
check "read-only file stays read-only" [ "$(stat -c %a "$p/ro.pas")" = 444 ]
expect_snapshot "IN-path unit outside the project untouched" "$work/far" far
check "unit instrumented" grep -q 'TicEnter' "$p/z.pas"

run clean CLEAN "$p"
check "clean exit code" [ "$(cat "$work/clean.rc")" = 0 ]
rm -f "$p/profile.log" "$work/snap-before/profile.log"
expect_snapshot "clean gives everything back" "$p" before
expect_snapshot "clean gives the IN-path unit back" "$work/far" far

# A Delphi project: the .dpr masks, the program first and as a program.
d="$work/delphi"
mkdir -p "$d"
crlf "$d/Demo.dpr" "program Demo;" "uses a;" "begin" "end."
crlf "$d/other.lpr" "program other;" "begin" "end."
unit "$d/a.pas" a
settings "$d" "PROJEKT=$d/Demo.dpr" "EXEPFAD=$d"
snapshot "$d" delphi
run delphi INSTRU "$d"
check "delphi exit code" [ "$(cat "$work/delphi.rc")" = 0 ]
expect_lines "delphi files" <(grep '^   --- ' "$work/delphi.out") "   --- Demo.dpr" "   --- a.pas"
check "delphi program instrumented" grep -q 'Ticlink' "$d/Demo.dpr"
check "lazarus program file not listed" cmp -s "$d/other.lpr" "$work/snap-delphi/other.lpr"
run delphi-clean CLEAN "$d"
rm -f "$d/profile.log" "$work/snap-delphi/profile.log"
expect_snapshot "delphi clean gives everything back" "$d" delphi

# The measurement sources we ship, copied into an output directory that is also walked (an
# empty EXEPFAD means the project directory), are never instrumented themselves.
s="$work/self"
mkdir -p "$s"
crlf "$s/demo.lpr" "program demo;" "begin" "end."
unit "$s/a.pas" a
settings "$s" "PROJEKT=$s/demo.lpr" "EXEPFAD="
for pass in 1 2; do
  run "self$pass" INSTRU "$s"
  expect_lines "self $pass: files" <(grep '^   --- ' "$work/self$pass.out") "   --- demo.lpr" "   --- a.pas"
  for f in ticlink.pas ticlive.pas; do
    if [ -f "$bin/$f" ]; then
      check "self $pass: $f copied unchanged" cmp -s "$s/$f" "$bin/$f"
      check "self $pass: $f starts with //PROFILE-NO" grep -qi '^//PROFILE-NO' <(head -n 2 "$s/$f")
    fi
  done
done
run self-clean CLEAN "$s"
check "self: clean removes the copies" [ ! -e "$s/ticlink.pas" -a ! -e "$s/ticlive.pas" ]
finish
