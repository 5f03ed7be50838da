#!/usr/bin/env bash
# Runs that go ahead but fail are reported as failures: a "***" line before the summary (when
# there is a log), a box on standard error and exit code 1; set-up errors keep their codes.
# Also the one output directory of a run ("/" is the project directory) and a settings file
# with a byte-order mark. Called as: bash run_failures.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
source "$(dirname "$0")/walker_common.bash"
mounts=()
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
trap 'for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done; chattr -R -i "$work" 2>/dev/null
      chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

unit() {  # unit FILE NAME ROUTINES
  { printf 'unit %s;\r\ninterface\r\nimplementation\r\n' "$2"
    for ((i = 0; i < $3; i++)); do printf 'procedure P%d;\r\nbegin\r\nend;\r\n' "$i"; done
    printf 'end.\r\n'; } >"$1"
}
project() {  # project DIR : a program and a unit with one routine
  mkdir -p "$1"
  crlf "$1/demo.lpr" "program demo;" "begin" "end."
  unit "$1/a.pas" a 1
}
summary_after() {  # summary_after NAME LINE : LINE is right before the summary's empty line
  local out="$work/$1.out"
  [ "$(tail -n 4 "$out" | head -n 1)" = "$2" ] && [ "$(tail -n 3 "$out" | head -n 1)" = "" ]
}

# --- The procedure list on a full disk: the output directory is a small tmpfs that takes the
# measurement files but not the list of 20,000 routines.
p="$work/full"
project "$p"
unit "$p/a.pas" a 20000
out="$work/full-out"
mkdir -p "$out"
size=$(( $(stat -c %s "$bin/libticmeter64.so") + 256 * 1024 ))
if mount -t tmpfs -o "size=$size" tmpfs "$out" 2>/dev/null; then
  mounts+=("$out")
  settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$out"
  run full INSTRU "$p"
  check "full disk: exit code 1" [ "$(cat "$work/full.rc")" = 1 ]
  expect_lines "full disk: the box" "$work/full.err" \
    "Tallyrun: Cannot write the procedure list $out/ticroster.asc: No space left on device"
  check "full disk: told before the summary" \
    summary_after full "*** Cannot write the procedure list $out/ticroster.asc: No space left on device"
  check "full disk: the count" grep -qx ' 20000  methods instrumented !' "$work/full.out"
  check "full disk: options written" grep -q '^MULTIDLL=0' "$out/profile.ini"
  check "full disk: sources instrumented" grep -q TicEnter "$p/a.pas"
else
  echo "SKIP full disk: cannot mount a tmpfs here"
fi

# --- The run log cannot be created: nothing is touched.
p="$work/nolog"
project "$p"
mkdir -p "$p/profile.log" "$p/out"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out"
snapshot "$p" nolog
for mode in INSTRU CLEAN; do
  run "nolog-$mode" "$mode" "$p"
  check "$mode no log: exit code 1" [ "$(cat "$work/nolog-$mode.rc")" = 1 ]
  expect_lines "$mode no log: the box" "$work/nolog-$mode.err" \
    "Tallyrun: Cannot create the run log $p/profile.log: Is a directory"
  check "$mode no log: no log lines" [ ! -s "$work/nolog-$mode.out" ]
  expect_snapshot "$mode no log: nothing touched" "$p" nolog
done

# --- A pipe or a device in the place of a file the run reads or writes: never waited on. A file
# the run writes is replaced by a new regular file (the run log says so), but a device is never
# replaced (the run is refused); a source, an include and a backup are never read. Each run has a watchdog: a run that waits fails the case instead
# of holding the test. A pipe is "held" by a process that keeps it open and never reads, or
# "free" (no one at its other end).
# NAME  FILE (in the project)  KIND  MODE  EXIT  WANT (a "***" line or -)  AFTER (regular: a regular
# file took its place; kept: the pipe or device is still there; gone: Clean deleted it)
pipe_case() {
  local name="$1" file="$2" kind="$3" mode="$4" want_rc="$5" want="$6" after="$7"
  local p="$work/pipe-$name" holder=""
  project "$p"
  mkdir -p "$p/out"
  crlf "$p/b.pas" "unit b;" "interface" "implementation" "{\$I b.inc}" "end."
  crlf "$p/b.inc" "procedure Q;" "begin" "end;"
  settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out"
  # A Clean needs an instrumented project to clean.
  [ "$mode" = CLEAN ] && { "$tool" INSTRU 64 "$p/Tallyrun.ini" >/dev/null 2>&1 || fail "$name: Instrument before"; }
  rm -f "$p/$file"
  case "$kind" in
    held) mkfifo "$p/$file"; sleep 600 <>"$p/$file" & holder=$! ;;
    free) mkfifo "$p/$file" ;;
    device) mknod "$p/$file" c 1 3 2>/dev/null || { echo "SKIP $name: cannot make a device"; return; } ;;
  esac
  timeout 60 "$tool" "$mode" 64 "$p/Tallyrun.ini" >"$work/pipe-$name.out" 2>"$work/pipe-$name.err"
  local rc=$?
  [ -n "$holder" ] && { kill "$holder"; wait "$holder" 2>/dev/null; }
  if [ "$rc" = 124 ]; then fail "$name: the run waited on $file"; return; fi
  [ "$rc" = "$want_rc" ] || fail "$name: exit code $rc, want $want_rc ($(head -c 300 "$work/pipe-$name.err"))"
  # A log that is still a pipe would hold the test itself.
  if [ "$file/$after" = profile.log/kept ]; then
    grep -qxF "Tallyrun: Cannot create the run log $p/profile.log: not a regular file" "$work/pipe-$name.err" ||
      fail "$name: the box: $(cat "$work/pipe-$name.err")"
  elif [ ! -f "$p/profile.log" ] || [ -L "$p/profile.log" ]; then
    fail "$name: the run log is no regular file after the run"
  elif [ "$want" != - ] && ! grep -qF -- "*** $want" "$p/profile.log"; then
    fail "$name: no line \"*** $want\" in the log: $(grep '^\*\*\*' "$p/profile.log")"
  fi
  case "$after" in
    regular) [ -f "$p/$file" ] && [ ! -L "$p/$file" ] || fail "$name: $file is no regular file after the run" ;;
    kept) [ -p "$p/$file" ] || [ -c "$p/$file" ] || fail "$name: $file was replaced" ;;
    gone) [ ! -e "$p/$file" ] || fail "$name: $file is still there" ;;
  esac
  # A backup in the way keeps its source as it is.
  [ "$mode" = INSTRU ] && [ "$want_rc" = 0 ] && [ "$file" != a.pas_SAV ] && { grep -q TicEnter "$p/a.pas" || fail "$name: a.pas not instrumented"; }
  [ "$mode" = CLEAN ] && [ "$file" != a.pas_SAV ] && { grep -q PROFILE "$p/a.pas" && fail "$name: a.pas not cleaned"; }
}
#          NAME            FILE               KIND    MODE   EXIT WANT                                                      AFTER
pipe_case  log-held        profile.log        held    INSTRU 0 "The run log $work/pipe-log-held/profile.log was a named pipe: replaced by a new file, nothing was written through it" regular
pipe_case  log-free        profile.log        free    INSTRU 0 "The run log $work/pipe-log-free/profile.log was a named pipe: replaced by a new file, nothing was written through it" regular
pipe_case  log-clean       profile.log        held    CLEAN  0 "The run log $work/pipe-log-clean/profile.log was a named pipe: replaced by a new file, nothing was written through it" regular
pipe_case  log-device      profile.log        device  INSTRU 1 - kept
pipe_case  list            out/ticroster.asc  held    INSTRU 0 - regular
pipe_case  options         out/profile.ini    held    INSTRU 0 - regular
pipe_case  options-free    out/profile.ini    free    INSTRU 0 - regular
pipe_case  options-clean   out/profile.ini    free    CLEAN  0 - gone
pipe_case  measure-unit    out/ticlink.pas    held    INSTRU 0 - regular
pipe_case  source          c.pas              free    INSTRU 0 - kept
pipe_case  include         b.inc              free    INSTRU 0 "Can not find: b.inc" kept
pipe_case  backup          a.pas_SAV          free    INSTRU 0 "Backup file exists already" kept
pipe_case  backup-clean    a.pas_SAV          free    CLEAN  1 "Backup file exists already" kept

# --- profile.ini in the output directory is a directory.
p="$work/noini"
project "$p"
mkdir -p "$p/out/profile.ini"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out"
run noini INSTRU "$p"
check "no profile.ini: exit code 1" [ "$(cat "$work/noini.rc")" = 1 ]
expect_lines "no profile.ini: the box" "$work/noini.err" \
  "Tallyrun: Cannot write the measurement options to $p/out/profile.ini"
check "no profile.ini: told before the summary" \
  summary_after noini "*** Cannot write the measurement options to $p/out/profile.ini"
check "no profile.ini: the list is there" grep -q '^2,a-P0;' "$p/out/ticroster.asc"

# --- An output directory that exists but cannot be written (read-only mount, else immutable).
p="$work/ro"
project "$p"
mkdir -p "$p/out"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out"
if mount --bind -o ro "$p/out" "$p/out" 2>/dev/null || { mount --bind "$p/out" "$p/out" 2>/dev/null &&
     mount -o remount,bind,ro "$p/out" 2>/dev/null; }; then
  mounts+=("$p/out")
  made=1
elif chattr +i "$p/out" 2>/dev/null; then
  made=1
else
  made=0
fi
if [ "$made" = 1 ]; then
  run ro INSTRU "$p"
  check "unwritable: exit code 1" [ "$(cat "$work/ro.rc")" = 1 ]
  check "unwritable: said so" grep -qx "\*\*\* Directory can not be written: $p/out" "$work/ro.out"
  check "unwritable: not called missing" absent 'does not exist' "$work/ro.out"
  check "unwritable: sources untouched" [ "$(cat "$p/demo.lpr")" = "$(printf 'program demo;\r\nbegin\r\nend.\r')" ]
  umount "$p/out" 2>/dev/null
  chattr -i "$p/out" 2>/dev/null
else
  echo "SKIP unwritable output directory: no read-only mount or immutable flag here"
fi

# --- A directory the user may not enter is no missing directory either (needs another user).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  p="$work/closed"
  project "$p"
  mkdir -p "$p/out"
  settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=$p/out"
  chmod 755 "$work"
  chmod -R a+rX "$p"
  chmod 000 "$p/out"
  err="$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$tool" INSTRU 64 "$p/Tallyrun.ini" 2>&1 >/dev/null)"
  code=$?
  check "closed: exit code 3" [ "$code" = 3 ]
  check "closed: the box" [ "$err" = "Tallyrun: Verzeichnis nicht beschreibbar: $p/out" ]
  rmdir "$p/out"
  err="$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$tool" INSTRU 64 "$p/Tallyrun.ini" 2>&1 >/dev/null)"
  code=$?
  check "missing: exit code 3" [ "$code" = 3 ]
  check "missing: the box" [ "$err" = "Tallyrun: Verzeichnis nicht vorhanden: $p/out" ]
else
  echo "SKIP closed output directory: needs root and setpriv"
fi

# --- EXEPFAD=/ is the project directory for every file of the run; no path with "//".
p="$work/slash"
project "$p"
settings "$p" "PROJEKT=$p/demo.lpr" "EXEPFAD=/"
# Two seconds back: a file made in the same clock tick as the mark counts as newer.
touch -d "@$(($(date +%s) - 2))" "$work/slash.start"
run slash INSTRU "$p"
ls -A "$p" >"$work/slash.names"
check "slash: exit code 0" [ "$(cat "$work/slash.rc")" = 0 ]
check "slash: profile.ini in the project" grep -q '^PROFDATE=' "$p/profile.ini"
check "slash: the list in the project" grep -q "^1,Ticlink-Application.Process/HandleMessages;$p/Ticlink.pas;230" "$p/ticroster.asc"
check "slash: the output directory shown" grep -qx "   $p" "$work/slash.out"
check "slash: no doubled slash" absent '//' "$work/slash.out"
printf 'x' >"$p/demo.txt"
run slash-clean CLEAN "$p"
ls -A "$p" >>"$work/slash.names"
check "slash clean: exit code 0" [ "$(cat "$work/slash-clean.rc")" = 0 ]
check "slash clean: results deleted" grep -qx "Deleted $p/demo.txt" "$work/slash-clean.out"
check "slash clean: no doubled slash" absent '//' "$work/slash-clean.out"
# The files of the runs are in the project; none of their names is new or changed in the root
# directory. Only these names are looked for there: other tests run beside this one.
untouched_root() {
  local n ok=0
  while IFS= read -r n; do
    if [ -e "/$n" ] && [ "/$n" -nt "$work/slash.start" ]; then echo "  /$n"; ok=1; fi
  done < <(sort -u "$work/slash.names")
  return "$ok"
}
check "slash: the root directory untouched" untouched_root

# --- A settings file with a byte-order mark.
p="$work/bom"
project "$p"
printf '\xEF\xBB\xBF[PROFILER]\r\nPROJEKT=%s/demo.lpr\r\nEXEPFAD=%s\r\n' "$p" "$p" >"$p/Tallyrun.ini"
run bom INSTRU "$p"
check "mark: exit code 0" [ "$(cat "$work/bom.rc")" = 0 ]
check "mark: no box" [ ! -s "$work/bom.err" ]
check "mark: instrumented" grep -q TicEnter "$p/a.pas"
finish
