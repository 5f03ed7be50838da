#!/bin/bash
# viewer-dump on hand-written result files: what each grid shows, the options, and the
# refusals that outside input must get instead of a crash or a half-built table.
set -u
BIN="$1"
SRC="$2"
DUMP="$BIN/viewer-dump"
DATA="$SRC/tests/data/viewer"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fails=0

fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
expect_line() {  # file, exact line
  grep -qxF -- "$2" "$1" || fail "missing line in $1: [$2]"
}
expect_rc() {  # want, got, what
  [ "$1" = "$2" ] || fail "$3: exit code $2, wanted $1"
}
# The rows of one grid of a dump.
grid() {  # dump file, grid name
  awk -v g="## $2" '$0 == g {on = 1; next} /^## / {on = 0} on' "$1"
}

# The 64-bit library doubles the separator after the CPU field; the 32-bit one does not.
if [ "$(od -An -tx1 -j4 -N1 "$DUMP" | tr -d ' ')" = "02" ]; then SEP=";;"; else SEP=";"; fi
header() {  # run, mhz, comment
  printf '%s;%s%sMINMAXON;CALLGRAPHON;%s\r\n' "$1" "$2" "$SEP" "$3"
}
line() {  # run unit class method calls sum proc [callers...] -- [callees]: plain result line
  printf '%s;%s;%s;%s;10.00;%s;1;1;1;%s;1;1;1;%s;10.00;%s;0;0;\r\n' "$1" "$2" "$3" "$4" "$5" "$6" "$6" "$7"
}
set_up() {  # dir: a result set with one good routine
  mkdir -p "$1"
  header 1 1000 "c" > "$1/r.tx2"
  line 1 U C Good 1 1000 2 > "$1/r.txt"
  echo aux > "$1/r.tx3"
}

# ---- the hand-written demo set ----
"$DUMP" "$DATA/demo.txt" > "$WORK/demo.out" 2> "$WORK/demo.err"
expect_rc 0 $? "demo"
expect_line "$WORK/demo.out" "RTLabel:   CPU: 2000 MHz / Total RT: 5.000 µs "
expect_line "$WORK/demo.out" "RunComment:   Comment: first run"
expect_line "$WORK/demo.out" "## StringGridDet"
expect_line "$WORK/demo.out" "$(printf 'Run\tUnit\tClass\tMethod\t%%\tCalls\tAv. RT\tRT-Sum\tAv. RT *\tRT-Sum *\t%% *')"
expect_line "$WORK/demo.out" "$(printf '1\tAlpha\tTAlpha\tGetValue\t30.00\t2\t0.750 µs\t1.500 µs\t0.750 µs\t1.500 µs\t30.00')"
# The header and one row per routine of the run, nothing below them.
[ "$(grid "$WORK/demo.out" StringGridDet | wc -l)" = 5 ] || fail "details grid should have 5 rows"
[ "$(grid "$WORK/demo.out" StringGridStart | wc -l)" = 2 ] || fail "start points grid should have 2 rows"
[ "$(grid "$WORK/demo.out" StringGridRT | wc -l)" = 13 ] || fail "top grid should have 13 rows"
for g in StringGridDet StringGridRT StringGridTTRT StringGridCall StringGridTTCall StringGridChild \
         StringGridTTChild StringGridObj StringGridUni StringGridStart NeverCalled; do
  expect_line "$WORK/demo.out" "## $g"
done
expect_line "$WORK/demo.out" "$(printf '1\tAlpha\tTAlpha\tGetValue\t2.500 µs\t50.00')"
[ "$(grid "$WORK/demo.out" NeverCalled)" = "$(printf 'Alpha\t---\tHelper\nGamma\tTGamma\tUnused')" ] ||
  fail "never-called list"
# Run 0 line (Beta) in every run; the threads flag of run 2 gives its message once.
"$DUMP" "$DATA/demo.txt" --run 2 > "$WORK/run2.out" 2> "$WORK/run2.err"
expect_rc 0 $? "run 2"
grid "$WORK/run2.out" StringGridDet | grep -q "$(printf 'Beta\t---\tgetx')" || fail "run 0 line missing in run 2"
[ "$(grep -c 'contain threads' "$WORK/run2.err")" = 1 ] || fail "threads message once"
expect_line "$WORK/run2.out" "RunComment:   Comment: -"
grid "$WORK/run2.out" StringGridStart | grep -q "availlable !!!" || fail "run without call lists"
"$DUMP" "$DATA/demo.txt" --run 9 > "$WORK/run5.out" 2> "$WORK/run5.err"
# The threads flag of run 2, passed on the way, is no warning for run 5.
grep -q 'contain threads' "$WORK/run5.err" && fail "run 5 warns of the threads flag of run 2"
if [ "$SEP" = ";;" ]; then
  expect_line "$WORK/run5.out" "RunComment:   Comment: third; with ;; semicolons"
fi
# Cycles and units.
"$DUMP" "$DATA/demo.txt" --cycles > "$WORK/cyc.out"
expect_line "$WORK/cyc.out" "RTLabel:   CPU: 2000 MHz / Total RT: 10,000 CPU-cycles "
"$DUMP" "$DATA/demo.txt" --unit ms > "$WORK/ms.out"
expect_line "$WORK/ms.out" "RTLabel:   CPU: 2000 MHz / Total RT: 0.005 ms "
# Filters: the details keep what passes, the top tables keep everything.
"$DUMP" "$DATA/demo.txt" --filter 'get*' > "$WORK/f.out"
[ "$(grid "$WORK/f.out" StringGridDet | grep -c "$(printf '^1\t')")" = 2 ] || fail "name filter rows"
grid "$WORK/f.out" StringGridTTRT | grep -q "Run" || fail "top table after filter"
"$DUMP" "$DATA/demo.txt" --threshold 0.5 > "$WORK/t.out"
[ "$(grid "$WORK/t.out" StringGridDet | grep -c "$(printf '^1\t')")" = 2 ] || fail "threshold rows"
# Sorting and CSV.
"$DUMP" "$DATA/demo.txt" --sort 6 --csv StringGridDet "$WORK/det.csv" --csv StringGridUni "$WORK/uni.csv" > "$WORK/s.out"
[ "$(grid "$WORK/s.out" StringGridDet | sed -n 2p | cut -f4)" = getx ] || fail "sort by calls"
[ "$(head -1 "$WORK/det.csv")" = "Run;Unit;Class;Method;%;Calls;Av. RT;RT-Sum;Av. RT *;RT-Sum *;% *" ] ||
  fail "csv header: $(head -1 "$WORK/det.csv")"
[ "$(sed -n 2p "$WORK/det.csv")" = "1;Beta;---;getx;10.00;10;0.050 us;0.500 us;0.050 us;0.500 us;10.00" ] ||
  fail "csv line: $(sed -n 2p "$WORK/det.csv")"
[ "$(wc -l < "$WORK/det.csv")" = 5 ] || fail "csv rows: the header and the four routines"
# The units table has room for twelve groups: only the three there are written.
[ "$(cat "$WORK/uni.csv")" = "$(printf 'No;Unit;Class;Method;Unit-Sum;%%\n1;Alpha;TAlpha;GetValue;2.500 us;50.00\n2;Main;---;Run;2.000 us;40.00\n3;Beta;---;getx;0.500 us;10.00')" ] ||
  fail "units csv: $(cat "$WORK/uni.csv")"
# History: save, change nothing, compare; an empty history is no history lines.
"$DUMP" "$DATA/demo.txt" --save-history "$WORK/h.hst" > /dev/null
[ "$(head -1 "$WORK/h.hst")" = "$(printf 'Alpha,TAlpha,GetValue,2,3000,3000\r')" ] || fail "history line"
"$DUMP" "$DATA/demo.txt" --history "$WORK/h.hst" --sort 17 > "$WORK/hc.out"
expect_rc 0 $? "history compare"
: > "$WORK/empty.hst"
"$DUMP" "$DATA/demo.txt" --history "$WORK/empty.hst" > /dev/null
expect_rc 0 $? "empty history"
printf 'Alpha,TAlpha\r\n' > "$WORK/bad.hst"
"$DUMP" "$DATA/demo.txt" --history "$WORK/bad.hst" > "$WORK/bad.out" 2> "$WORK/bad.err"
expect_rc 1 $? "bad history"
expect_line "$WORK/bad.out" "RTLabel:  Error at file access"
grep -qF "$WORK/bad.hst, line 1" "$WORK/bad.err" || fail "bad history: file and line not on standard error"

# An export that cannot be written fails the run, whatever the load gave.
for args in "--csv StringGridDet $WORK/no/such/dir/det.csv" "--save-history $WORK/no/such/dir/h.hst"; do
  # shellcheck disable=SC2086
  "$DUMP" "$DATA/demo.txt" $args > /dev/null 2> "$WORK/exp.err"
  expect_rc 1 $? "failed export: $args"
  [ -s "$WORK/exp.err" ] || fail "failed export says nothing: $args"
done

# A time-stamp flag warns about its own run only: run 2 warns, run 3 beyond it does not (each
# dump shows run 1 first).
mkdir -p "$WORK/ts"
{ header 1 1000 a; header +2 1000 b; header 3 1000 c; } > "$WORK/ts/r.tx2"
{ line 1 U C One 1 1000 2; line 2 U C Two 1 1000 3; line 3 U C Three 1 1000 4; } > "$WORK/ts/r.txt"
echo aux > "$WORK/ts/r.tx3"
for run in 1 2 3; do
  "$DUMP" "$WORK/ts/r.txt" --run "$run" > "$WORK/ts$run.out" 2> "$WORK/ts$run.err"
  expect_rc 0 $? "time-stamp flag, run $run"
  want=0; [ "$run" = 2 ] && want=1
  [ "$(grep -c '^TimeStampWarning$' "$WORK/ts$run.err")" = "$want" ] ||
    fail "run $run: time-stamp warnings $(grep -c '^TimeStampWarning$' "$WORK/ts$run.err"), wanted $want"
done

# A refused run saves no history: a good file keeps its bytes, none is made, the run fails.
set_up "$WORK/nohist"
printf '2;U;C;Bad;10.00;1;1;1;1;-5;1;1;1;1;10.00;3;0;0;\r\n' >> "$WORK/nohist/r.txt"
header 2 1000 second >> "$WORK/nohist/r.tx2"
printf 'Old,C,M,1,2,3\r\n' > "$WORK/nohist/good.hst"
cp "$WORK/nohist/good.hst" "$WORK/nohist/good.copy"
for target in good.hst fresh.hst; do
  "$DUMP" "$WORK/nohist/r.txt" --run 2 --save-history "$WORK/nohist/$target" > /dev/null 2> "$WORK/nohist.err"
  expect_rc 1 $? "history of a refused run: $target"
  grep -qF "no run loaded, $WORK/nohist/$target left as it was" "$WORK/nohist.err" ||
    fail "history of a refused run: no word why: $(cat "$WORK/nohist.err")"
done
cmp -s "$WORK/nohist/good.hst" "$WORK/nohist/good.copy" || fail "the history of a refused run changed a good file"
[ -e "$WORK/nohist/fresh.hst" ] && fail "the history of a refused run made a file"
[ "$(ls -A "$WORK/nohist" | wc -l)" = 5 ] || fail "files left beside the history: $(ls -A "$WORK/nohist")"
# The good run of the same set saves, over a link without writing through it.
ln -s "$WORK/nohist/good.copy" "$WORK/nohist/link.hst"
"$DUMP" "$WORK/nohist/r.txt" --save-history "$WORK/nohist/link.hst" > /dev/null
expect_rc 0 $? "history of the good run"
[ -L "$WORK/nohist/link.hst" ] && fail "the history was written through a link"
[ "$(cat "$WORK/nohist/link.hst")" = "$(printf 'U,C,Good,1,1000,1000\r')" ] || fail "history of the good run"
[ "$(cat "$WORK/nohist/good.copy")" = "$(printf 'Old,C,M,1,2,3\r')" ] || fail "the link's target changed"

# A refused run's table is its error text, not data: no CSV file is made.
"$DUMP" "$WORK/nohist/r.txt" --run 2 --csv StringGridDet "$WORK/refused.csv" > /dev/null 2> "$WORK/nocsv.err"
expect_rc 1 $? "CSV of a refused run"
[ -e "$WORK/refused.csv" ] && fail "the CSV export of a refused run made a file"
grep -qF "no run loaded, $WORK/refused.csv not written" "$WORK/nocsv.err" ||
  fail "CSV of a refused run: no word why: $(cat "$WORK/nocsv.err")"

# A pipe in place of a result file, or named as an output, is refused at once as a file that
# cannot be read or written; the watchdog ends a dump that waits on it.
pipe_case() {  # name, file replaced by a pipe, exit code, status line, error text, dump arguments...
  local name=$1 file=$2 rc=$3 status=$4 err=$5
  shift 5
  set_up "$WORK/$name"
  echo 'N;N;Never' > "$WORK/$name/r.nev"
  rm -f "$WORK/$name/$file"
  mkfifo "$WORK/$name/$file"
  timeout 30 "$DUMP" "$WORK/$name/r.txt" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err"
  local got=$?
  if [ "$got" = 124 ]; then
    fail "$name: waited on the pipe $file"
    return
  fi
  expect_rc "$rc" "$got" "$name"
  expect_line "$WORK/$name.out" "RTLabel: $status"
  [ -z "$err" ] || grep -qF -- "$err" "$WORK/$name.err" || fail "$name: no [$err] in: $(cat "$WORK/$name.err")"
  [ -p "$WORK/$name/$file" ] || fail "$name: the pipe $file was replaced"
}
GOOD="  CPU: 1000 MHz / Total RT: 1.000 µs "
pipe_case pipe_txt r.txt 1 " Error at file access" ""
pipe_case pipe_tx2 r.tx2 1 " File empty" ""
pipe_case pipe_tx3 r.tx3 1 " Error, *.tx3 file missing" ""
pipe_case pipe_hist in.hst 1 " Error at file access" "in.hst: cannot be read" --history "$WORK/pipe_hist/in.hst"
pipe_case pipe_save out.hst 1 "$GOOD" "cannot write $WORK/pipe_save/out.hst" --save-history "$WORK/pipe_save/out.hst"
pipe_case pipe_csv out.csv 1 "$GOOD" "CSV export to $WORK/pipe_csv/out.csv failed" --csv StringGridDet "$WORK/pipe_csv/out.csv"
# An unreadable never-called list is no list: the run itself loads.
pipe_case pipe_nev r.nev 0 "$GOOD" ""
[ -z "$(grid "$WORK/pipe_nev.out" NeverCalled)" ] || fail "pipe_nev: never-called routines read from a pipe"

# ---- refusals and bounds ----
refused() {  # name, status text; the set in $WORK/$name
  "$DUMP" "$WORK/$1/r.txt" > "$WORK/$1.out" 2>&1
  expect_rc 1 $? "$1"
  expect_line "$WORK/$1.out" "RTLabel: $2"
  [ -z "$(grid "$WORK/$1.out" StringGridDet | tr -d '\t' | sed -n '2,$p' | tr -d '\n')" ] ||
    fail "$1: details table not empty"
  [ -z "$(grid "$WORK/$1.out" NeverCalled)" ] || fail "$1: never-called list not empty"
}
set_up "$WORK/neg"; echo 'N;N;Never' > "$WORK/neg/r.nev"
printf '1;U;C;Bad;10.00;1;1;1;1;1;1;1;1;1;10.00;-7;0;0;\r\n' >> "$WORK/neg/r.txt"
refused neg "Negative procedure number"
set_up "$WORK/count"
printf '1;U;C;Bad;10.00;1;1;1;1;1;1;1;1;1;10.00;3;17;0;\r\n' >> "$WORK/count/r.txt"
refused count " Error, call list count outside 0..16"
set_up "$WORK/count2"
printf '1;U;C;Bad;10.00;1;1;1;1;1;1;1;1;1;10.00;3;0;-1;\r\n' >> "$WORK/count2/r.txt"
refused count2 " Error, call list count outside 0..16"
set_up "$WORK/proc"
printf '1;U;C;Bad;10.00;1;1;1;1;1;1;1;1;1;10.00;64002;0;0;\r\n' >> "$WORK/proc/r.txt"
refused proc " Error, procedure number above 64001"
set_up "$WORK/clock"; header 1 0 c > "$WORK/clock/r.tx2"
refused clock " Error, CPU clock rate missing or 0"
set_up "$WORK/clock2"; header 1 fast c > "$WORK/clock2/r.tx2"
refused clock2 " Error, CPU clock rate missing or 0"
set_up "$WORK/notx3"; rm "$WORK/notx3/r.tx3"
refused notx3 " Error, *.tx3 file missing"
set_up "$WORK/many"
awk 'BEGIN { for (i = 0; i <= 64001; i++) printf "1;U;C;M%d;0.00;1;1;1;1;1;1;1;1;1;0.00;%d;0;0;\r\n", i, i % 60000 + 2 }' \
  > "$WORK/many/r.txt"
refused many " Error, more than 64001 methods in the results"
# 64001 records fit; peers outside the table, calls of 0.
set_up "$WORK/full"
awk 'BEGIN { for (i = 0; i < 64001; i++) printf "1;U;C;M%d;0.00;%d;1;1;1;7;1;1;1;7;0.00;%d;1;99999;1;1;1;64003;1;1;\r\n", i, i % 2, i }' \
  > "$WORK/full/r.txt"
"$DUMP" "$WORK/full/r.txt" > "$WORK/full.out"
expect_rc 0 $? "full table"
[ "$(grid "$WORK/full.out" StringGridDet | wc -l)" = 64002 ] || fail "full details rows"
grep -qiE 'nan|inf' "$WORK/full.out" && fail "full table shows nan or inf"
# Never-called routines beyond the table's room are not read.
awk 'BEGIN { for (i = 0; i < 10; i++) printf "N;N;Never%d\n", i }' > "$WORK/full/r.nev"
"$DUMP" "$WORK/full/r.txt" > "$WORK/full2.out"
expect_rc 0 $? "full table with never-called"
[ -z "$(grid "$WORK/full2.out" NeverCalled)" ] || fail "never-called beyond the table"

[ "$fails" = 0 ] && echo "viewer-dump checks passed"
exit $((fails > 0))
