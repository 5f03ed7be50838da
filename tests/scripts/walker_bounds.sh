#!/usr/bin/env bash
# A run writes only inside the project's directories, and whatever Instrument leaves Clean can
# undo: includes and links leading out are read but never written, an include that reaches
# itself is given up by both modes alike, one run at a time per project, marked files that no
# unit reaches are cleaned, and every failed run shows a box.
# Called as: bash project_bounds.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"
mounts=()
trap 'for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
      chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

lf() {  # lf FILE LINE... : writes the lines with LF ends
  local f="$1"; shift
  printf '%s\n' "$@" >"$f"
}
# outside_sums SANDBOX : every path below SANDBOX but outside proj/, with its type and bytes.
outside_sums() {
  (cd "$1" && find . -path ./proj -prune -o -print | sort | while read -r f; do
    if [ -L "$f" ]; then echo "L $f -> $(readlink "$f")"
    elif [ -f "$f" ]; then echo "F $f $(sha256sum <"$f")"
    else echo "D $f"; fi
  done)
}
boxes() { grep -c '^Tallyrun: ' "$work/$1.err"; }  # boxes NAME

# --- Includes by an absolute path and by "../", and a unit linked from outside.
sb="$work/sandbox"
p="$sb/proj"
o="$sb/outside"
mkdir -p "$p" "$o"
lf "$p/demo.lpr" "program demo;" "uses a, b, c;" "begin" "end."
lf "$p/a.pas" "unit a;" "interface" "procedure PA;" "implementation" "{\$I $o/abs.inc}" \
  "{\$I ../outside/rel.inc}" "procedure PA;" "begin" "  PAbs; PRel;" "end;" "end."
lf "$o/abs.inc" "procedure PAbs;" "begin" "end;"
lf "$o/rel.inc" "{\$IFDEF NEVER}{\$I missing.inc}{\$ENDIF}" "procedure PRel;" "begin" "end;"
lf "$p/c.pas" "unit c;" "interface" "implementation" "{\$I ../outside/rel.inc}" "end."
lf "$o/b.pas" "unit b;" "interface" "procedure PB;" "implementation" "procedure PB;" "begin" "end;" "end."
ln -s "$o/b.pas" "$p/b.pas"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p"
outside_sums "$sb" >"$work/outside-before"
snapshot "$p" bounds
run bounds-in INSTRU "$p"
outside_sums "$sb" >"$work/outside-instru"
expect_same "outside: nothing changed by Instrument" "$work/outside-instru" "$work/outside-before"
check "outside: exit code 0" [ "$(cat "$work/bounds-in.rc")" = 0 ]
check "outside: the unit is instrumented" grep -q 'TicEnter' "$p/a.pas"
for inc in "$o/abs.inc" "../outside/rel.inc ($o/rel.inc)"; do
  check "outside: told for $inc" grep -qxF "*** Include file $inc lies outside the project's directories: left untouched, the routines in it are not measured in a.pas; to measure them include it from a directory of the search path (add $o/ to the search path)" "$work/bounds-in.out"
done
check "outside: told once for an include of two units" [ "$(grep -c 'Include file ../outside/rel.inc' "$work/bounds-in.out")" = 1 ]
check "outside: told for the link" grep -qxF "*** File $p/b.pas ($o/b.pas) lies outside the project's directories: not processed, its routines are not measured; to measure them add $o/ to the search path" "$work/bounds-in.out"
check "outside: only the unit's routine listed" [ "$(grep -c '^[0-9]*,a-' "$p/ticroster.asc")" = 1 ]
check "outside: the count" grep -qx ' 1  methods instrumented !' "$work/bounds-in.out"
if command -v fpc >/dev/null; then
  (cd "$p" && fpc -B -dPROFILE -Fu. -Fl. -FE. -o"$work/demo-prof" demo.lpr) >"$work/fpc.out" 2>&1
  check "outside: the unit compiles with PROFILE" [ -x "$work/demo-prof" ]
fi
run bounds-cl CLEAN "$p"
outside_sums "$sb" >"$work/outside-clean"
expect_same "outside: nothing changed by Clean" "$work/outside-clean" "$work/outside-before"
check "outside: clean exit code 0" [ "$(cat "$work/bounds-cl.rc")" = 0 ]
rm -f "$p/profile.log" "$p"/*.o "$p"/*.ppu
expect_snapshot "outside: the project back" "$p" bounds

# With the outside directory in the search path its files are the project's: measured and cleaned.
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p" "SUCHPFAD=$o"
snapshot "$sb" bounds-sp
run bounds-sp-in INSTRU "$p"
check "search path: include instrumented" grep -q 'TicEnter' "$o/abs.inc"
check "search path: linked unit instrumented" grep -q 'TicEnter' "$o/b.pas"
check "search path: nothing left outside" absent "lies outside" "$work/bounds-sp-in.out"
run bounds-sp-cl CLEAN "$p"
rm -f "$p/profile.log"
expect_snapshot "search path: all back" "$sb" bounds-sp

# A file of an older instrumentation outside the project is left as it is, with a word.
hd='{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }'
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p"
{ echo "$hd"; cat "$o/rel.inc"; } >"$work/rel.marked"
cp "$work/rel.marked" "$o/rel.inc"
{ echo "$hd"; cat "$p/a.pas"; } >"$work/a.marked"
cp "$work/a.marked" "$p/a.pas"
outside_sums "$sb" >"$work/outside-marked"
run bounds-old CLEAN "$p"
outside_sums "$sb" >"$work/outside-marked-after"
expect_same "outside marked: not written" "$work/outside-marked-after" "$work/outside-marked"
check "outside marked: the unit cleaned" cmp -s "$p/a.pas" "$work/snap-bounds/a.pas"
check "outside marked: told" grep -qxF "*** Include file ../outside/rel.inc ($o/rel.inc) lies outside the project's directories: not cleaned" "$work/bounds-old.out"

# --- An outside include that holds the end of a unit's uses clause, or one end of a routine
# whose other end is in the unit: what Instrument would insert there is lost with the include,
# and the unit's own inserted lines could not compile. Such a unit is given up with a word, the
# rest of the project is measured.
c="$work/cut/proj"
cl="$work/cut/lib"
mkdir -p "$c" "$cl"
lf "$c/demo.lpr" "program demo;" "uses u1, u2, u3, w;" "begin" "  P1; P2; P3; PW;" "end."
lf "$c/u1.pas" "unit u1;" "interface" "procedure P1;" "implementation" "{\$I ../lib/uses.inc}" \
  "procedure P1;" "begin" "  WriteLn(IntToStr(1));" "end;" "end."
lf "$cl/uses.inc" "uses SysUtils;"
lf "$c/u2.pas" "unit u2;" "interface" "procedure P2;" "implementation" "procedure P2;" "begin" \
  "  WriteLn(2);" "{\$I ../lib/tail.inc}" "end."
lf "$cl/tail.inc" "  WriteLn(22);" "end;"
lf "$c/u3.pas" "unit u3;" "interface" "procedure P3;" "implementation" "{\$I ../lib/head.inc}" \
  "  WriteLn(3);" "end;" "end."
lf "$cl/head.inc" "procedure P3;" "begin"
lf "$c/w.pas" "unit w;" "interface" "procedure PW;" "implementation" "procedure PW;" "begin" "end;" "end."
settings "$c" "PROJEKT=$c/demo.lpr" "EXEPFAD=$c"
snapshot "$c" cut
run cut-in INSTRU "$c"
check "cut: exit code 0" [ "$(cat "$work/cut-in.rc")" = 0 ]
for u in u1 u2 u3; do
  check "cut: $u.pas left unchanged" cmp -s "$c/$u.pas" "$work/snap-cut/$u.pas"
  check "cut: $u.pas given up with a word" grep -q "^\*\*\* $u.pas: .*file left unchanged" "$work/cut-in.out"
done
check "cut: the other unit instrumented" grep -q 'TicEnter' "$c/w.pas"
if command -v fpc >/dev/null; then
  (cd "$c" && fpc -B -dPROFILE -Fu. -Fl. -FE. -o"$work/cut-prof" demo.lpr) >"$work/cut-fpc.out" 2>&1
  check "cut: the project compiles with PROFILE" [ -x "$work/cut-prof" ]
fi
run cut-cl CLEAN "$c"
rm -f "$c/profile.log" "$c"/*.o "$c"/*.ppu
expect_snapshot "cut: the project back" "$c" cut

# --- An include that reaches itself: one file cannot hold two instrumented texts, so
# Instrument gives it up (a guard that ends the second visit too), and so does Clean with the
# files as an older version left them.
self() {  # self DIR INCLUDE_LINE...
  local d="$1"; shift
  mkdir -p "$d"
  lf "$d/demo.lpr" "program demo;" "uses u;" "begin" "end."
  lf "$d/u.pas" "unit u;" "interface" "type T = class constructor Create; end;" "implementation" \
    "{\$I inc1.inc}" "begin" "end;" "procedure Q;" "begin" "end;" "end."
  lf "$d/inc1.inc" "$@"
  settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$d"
}
n=0
for text in 'constructor T.Creat{$I inc1.inc}e;' \
            '{$IFNDEF INNER}|{$DEFINE INNER}|{$I inc1.inc}|{$ENDIF}|constructor T.Create;'; do
  n=$((n + 1))
  d="$work/self$n"
  IFS='|' read -r -a lines <<<"$text"
  self "$d" "${lines[@]}"
  snapshot "$d" "self$n"
  run "self$n-in" INSTRU "$d"
  check "self $n: Instrument fails" [ "$(cat "$work/self$n-in.rc")" = 1 ]
  check "self $n: told" grep -qxF "*** Include file inc1.inc includes itself (through inc1.inc): u.pas put back unchanged" "$work/self$n-in.out"
  expect_lines "self $n: the box" "$work/self$n-in.err" \
    "Tallyrun: Instrument failed: Include file inc1.inc includes itself (through inc1.inc): u.pas put back unchanged | See the run log $d/profile.log"
  check "self $n: unit unchanged" cmp -s "$d/u.pas" "$work/snap-self$n/u.pas"
  check "self $n: include unchanged" cmp -s "$d/inc1.inc" "$work/snap-self$n/inc1.inc"
  check "self $n: no backup left" [ -z "$(find "$d" -name '*_SAV')" ]
  run "self$n-cl" CLEAN "$d"
  check "self $n: Clean after it" [ "$(cat "$work/self$n-cl.rc")" = 0 ]
done
d="$work/self1"
for f in u.pas inc1.inc; do
  { echo "$hd"; cat "$work/snap-self1/$f"; } >"$d/$f"
done
rm -f "$d/profile.log"
snapshot "$d" self-old
run self-old CLEAN "$d"
check "self old: Clean fails" [ "$(cat "$work/self-old.rc")" = 1 ]
check "self old: a box" [ "$(boxes self-old)" = 1 ]
check "self old: no backup named" absent "_SAV" "$work/self-old.out"
check "self old: no backup left" [ -z "$(find "$d" -name '*_SAV')" ]
rm -f "$d/profile.log"
expect_snapshot "self old: files as they were" "$d" self-old

# --- One run at a time: a held lock refuses the run before anything is touched.
d="$work/lock"
mkdir -p "$d"
lf "$d/demo.lpr" "program demo;" "uses u;" "begin" "end."
lf "$d/u.pas" "unit u;" "interface" "implementation" "{\$I inc.inc}" "end."
lf "$d/inc.inc" "procedure Q;" "begin" "end;"
settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$d"
snapshot "$d" lock
for mode in INSTRU CLEAN; do
  exec 9>"$d/profile.lck"
  flock 9
  run "lock-$mode" "$mode" "$d"
  exec 9>&-
  check "$mode locked: exit code 1" [ "$(cat "$work/lock-$mode.rc")" = 1 ]
  expect_lines "$mode locked: the box" "$work/lock-$mode.err" \
    "Tallyrun: Another run (Instrument or Clean) is working on this project: this one is refused; start it again when that one has ended (lock file $d/profile.lck)"
  check "$mode locked: no log" [ ! -e "$d/profile.log" ]
  rm -f "$d/profile.lck"
  expect_snapshot "$mode locked: nothing touched" "$d" lock
done
run lock-free INSTRU "$d"
check "unlocked: runs" [ "$(cat "$work/lock-free.rc")" = 0 ]
check "unlocked: lock file gone" [ ! -e "$d/profile.lck" ]
# A file of that name that a killed run left goes; one of the user's own stays as it was.
printf 'Kestrinor run lock\n' >"$d/profile.lck"
run lock-stale CLEAN "$d"
check "stale lock: runs" [ "$(cat "$work/lock-stale.rc")" = 0 ]
check "stale lock: gone" [ ! -e "$d/profile.lck" ]
printf 'my notes\n' >"$d/profile.lck"
run lock-user-clean CLEAN "$d"
check "user's lck: kept by Clean" [ "$(cat "$d/profile.lck")" = "my notes" ]
run lock-user INSTRU "$d"
check "user's lck: runs" [ "$(cat "$work/lock-user.rc")" = 0 ]
check "user's lck: kept by Instrument" [ "$(cat "$d/profile.lck")" = "my notes" ]
rm -f "$d/profile.lck"

# An include left instrumented beside a unit that holds nothing inserted (a clashing or killed
# run) is cleaned all the same, in the search path too; a program file there is another
# project's, as in the walk.
cp "$work/snap-lock/u.pas" "$d/u.pas"
mkdir -p "$work/lib"
lf "$work/lib/lib.inc.orig" "procedure L;" "begin" "end;"
{ echo "$hd"; cat "$work/lib/lib.inc.orig"; } >"$work/lib/lib.inc"
{ echo "$hd"; echo "program other;"; echo "begin"; echo "end."; } >"$work/lib/other.lpr"
cp "$work/lib/other.lpr" "$work/other.lpr.orig"
settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$d" "SUCHPFAD=$work/lib"
run lock-clean CLEAN "$d"
check "leftover include: cleaned" cmp -s "$d/inc.inc" "$work/snap-lock/inc.inc"
check "leftover include in the search path: cleaned" cmp -s "$work/lib/lib.inc" "$work/lib/lib.inc.orig"
check "other project's program: left" cmp -s "$work/lib/other.lpr" "$work/other.lpr.orig"
check "leftover include: clean exit code" [ "$(cat "$work/lock-clean.rc")" = 0 ]

# --- A measurement file that cannot be copied fails the run, with its box.
d="$work/nocopy"
mkdir -p "$d/out/libticmeter64.so"
lf "$d/demo.lpr" "program demo;" "begin" "end."
lf "$d/u.pas" "unit u;" "interface" "implementation" "procedure Q;" "begin" "end;" "end."
settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$d/out"
run nocopy INSTRU "$d"
check "no copy: exit code 1" [ "$(cat "$work/nocopy.rc")" = 1 ]
expect_lines "no copy: the box" "$work/nocopy.err" \
  "Tallyrun: Cannot copy the measurement files libticmeter64.so to $d/out: the profiled program cannot be built"

# --- A disk too full for a source's rewrite: the run stops, and a box says so.
disk="$work/disk"
mkdir -p "$disk"
if mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
  mounts+=("$disk")
  d="$disk/proj"
  mkdir -p "$d"
  lf "$d/demo.lpr" "program demo;" "begin" "end."
  { printf 'unit big;\ninterface\nimplementation\n'
    for i in $(seq 1 2500); do printf '{ filler line %05d ......................... }\n' "$i"; done
    printf 'end.\n'; } >"$d/big.pas"
  settings "$d" "PROJEKT=$d/demo.lpr" "EXEPFAD=$work"
  run full INSTRU "$d"
  check "full disk: exit code 1" [ "$(cat "$work/full.rc")" = 1 ]
  check "full disk: told in the log" grep -qx '\*\*\* Error: Not enough free disk space' "$work/full.out"
  expect_lines "full disk: the box" "$work/full.err" \
    "Tallyrun: Not enough free disk space to rewrite $d/big.pas: the run stopped there"
else
  echo "SKIP full disk: cannot mount a tmpfs here"
fi
finish
