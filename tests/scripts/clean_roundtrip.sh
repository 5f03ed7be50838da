#!/usr/bin/env bash
# Instrument, instrument again, then clean: every source comes back byte for byte, in each
# encoding (8-bit, UTF-8 with mark, UTF-16 little endian, no final line end), with include
# files followed and cleaned with their own backups, and the output directory's run files
# deleted. Called as: bash clean_roundtrip.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"

p="$work/proj"
mkdir -p "$p/out" "$p/inc"
crlf "$p/demo.lpr" "program demo;" "uses Classes, a, u8, w16;" "begin" "  A1;" "end."
crlf "$p/inc/main.inc" "procedure Run;" "begin" "  {\$I nested.inc}" "end;"
crlf "$p/inc/nested.inc" "  if True then ;"
crlf "$p/a.pas" "unit a;" "interface" "procedure A1;" "implementation" "{\$I main.inc}" \
  "procedure A1;" "  procedure Local;" "  begin" "  end;" "begin" "  Local;" "end;" "end."
printf '\xef\xbb\xbf' >"$p/u8.pas"
printf 'unit u8;\r\ninterface\r\nimplementation\r\n{ \xc3\xa4\xc3\xb6 }\r\nprocedure P;\r\nbegin\r\nend;\r\nend.' >>"$p/u8.pas"
printf '\xff\xfe' >"$p/w16.pas"
printf 'unit w16;\r\ninterface\r\nimplementation\r\nprocedure W;\r\nbegin\r\nend;\r\nend.\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$p/w16.pas"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out" "SUCHPFAD=$p/inc"
snapshot "$p" before

differs() { ! cmp -s "$1" "$2"; }
# The time stamp in the entry lines changes every four seconds; the rest must be equal.
unstamped() {
  case "$1" in
    *w16.pas) iconv -f UTF-16LE -t UTF-8 "$1" ;;
    *) cat "$1" ;;
  esac | sed 's/[$][0-9A-F]\{4\}0000/STAMP/g'
}
same_but_stamp() { cmp -s <(unstamped "$1") <(unstamped "$2"); }

run first INSTRU "$p"
check "first instrument" [ "$(cat "$work/first.rc")" = 0 ]
for f in demo.lpr a.pas u8.pas w16.pas inc/main.inc; do
  check "$f changed by instrumenting" differs "$p/$f" "$work/snap-before/$f"
done
check "UTF-8 mark kept" [ "$(head -c 3 "$p/u8.pas" | od -An -tx1 | tr -d ' ')" = efbbbf ]
check "UTF-16 mark kept" [ "$(head -c 2 "$p/w16.pas" | od -An -tx1 | tr -d ' ')" = fffe ]
check "UTF-16 text instrumented" grep -q TicEnter <(iconv -f UTF-16LE -t UTF-8 "$p/w16.pas")
snapshot "$p" once

run second INSTRU "$p"
for f in a.pas u8.pas w16.pas inc/main.inc inc/nested.inc; do
  check "$f: instrumenting twice gives one set of lines" same_but_stamp "$p/$f" "$work/snap-once/$f"
done
touch "$p/out/demo.txt" "$p/out/demo.tx2" "$p/out/demo.tx3" "$p/out/demo.nev" "$p/out/run1.hst"

run clean CLEAN "$p"
check "clean exit code" [ "$(cat "$work/clean.rc")" = 0 ]
expect_lines "clean files and deletions" <(grep -E '^(   ---|Deleted )' "$work/clean.out") \
  "   --- demo.lpr" "   --- a.pas" "   --- --- $p/inc/main.inc" "   --- --- --- $p/inc/nested.inc" \
  "   --- u8.pas" "   --- w16.pas" \
  "Deleted $p/out/demo.txt" "Deleted $p/out/demo.tx2" "Deleted $p/out/demo.tx3" "Deleted $p/out/demo.nev" \
  "Deleted $p/out/ticroster.asc" "Deleted $p/out/profile.ini" "Deleted $p/out/run1.hst"
rm -f "$p/profile.log" "$work/snap-before/profile.log"
expect_snapshot "instrument twice then clean gives every byte back" "$p" before
check "no leftovers" [ -z "$(find "$p" -name '*_SAV' -o -name 'R$R$R$*' -o -name '.*kes~*')" ]
finish
