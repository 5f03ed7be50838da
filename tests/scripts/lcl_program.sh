#!/usr/bin/env bash
# A small LCL program of our own (tests/data/lclapp: a main form with buttons and a timer, a
# second form from its .lfm, a message dialog, a loop that lets messages through) over the whole
# road: built plain with lazbuild, instrumented with the online window on and off, built with the
# Profile build mode, driven with xdotool on a display of its own (clicks, the online window's
# Stop and Start), then viewer-dump's call counts, Clean byte for byte, and the plain build again.
# Called as: bash lcl_program.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/lcl_common.bash"

# drive EXE ONLINE: the same clicks in every run. With the online window, two of the six clicks
# on Count fall between its Stop and Start; everything else is done while measuring.
drive() {
  local exe="$1" online="$2" m s d l pid n=0
  rm -f "$work/widgets"
  "${dump_env[@]}" "$exe" >"$work/run.out" 2>&1 & pid=$!
  m=$(find_window "^LCL test main$") && settled "$m" || { fail "$exe: no main window: $(cat "$work/run.out")"; kill $pid; wait $pid; return 1; }
  # The form's timer ticks three times, 50 ms apart, before it stops: the form stays open at
  # least this long (a floor, which a slow machine only lengthens).
  sleep 0.5
  if [ "$online" = 1 ]; then
    l=$(find_window "^Profiler online$") || { fail "no online window"; kill $pid; wait $pid; return 1; }
    local ml lx
    ml=$(xdotool getwindowgeometry "$m" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
    lx=$(xdotool getwindowgeometry "$l" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
    [ "$lx" -ge $((ml + 400)) ] || fail "the online window does not open beside the main form ($lx)"
  fi
  # count: a click on Count, done once the form shows the new number.
  count() { click "$m" 50 25; n=$((n + 1)); shows "LCL test main" "label Count $n" || fail "Count did not show $n"; }
  count; count; count
  [ "$online" = 1 ] && click "$l" 172 65                  # Stop
  count; count
  [ "$online" = 1 ] && click "$l" 60 65                   # Start
  click "$m" 140 25                                       # Second
  s=$(find_window "^LCL test second$") && click "$s" 50 25 || fail "no second form"
  click "$m" 230 25                                       # Ask
  if d=$(find_window "^Ask$"); then
    # The key goes where the pointer is (no window manager gives the dialog the focus).
    xdotool mousemove --sync --window "$d" 20 20 key Return
    window_gone "$d" || fail "the dialog did not close"
  else
    fail "no dialog"
  fi
  click "$m" 320 25                                       # Busy
  shows "LCL test main" "label Busy 20" || fail "Busy did not end"
  count
  click "$m" 50 75                                        # Quit
  ended $pid
  kill $pid 2>/dev/null && fail "$exe did not end"
  wait $pid || fail "$exe ended with $?: $(cat "$work/run.out")"
}

want_events="clicks=6 ticks=3 answer=1 busy=20 second=1 closed=1"
check_events() {  # check_events FILE WHAT
  local got
  got="$(tr -d '\r' <"$1" 2>/dev/null)"
  [ "$got" = "$want_events" ] || fail "$2: the forms did other things: '$got'"
}

# Plain build and run of the original.
orig="$work/orig"
cp -r "$src/tests/data/lclapp" "$orig"
(cd "$orig" && lazb -B lclapp.lpi >"$work/plain.log" 2>&1) || { tail -20 "$work/plain.log"; fail "plain build"; }
rm -rf "$orig/lib" && mv "$orig/lclapp" "$work/plain-exe"
drive "$work/plain-exe" 0 && check_events "$work/plain-exe.events" "plain build"

for online in 1 0; do
  name="online$online"
  p="$work/$name"
  out="$p/out"
  cp -r "$src/tests/data/lclapp" "$p"
  mkdir -p "$out"
  { echo "[PROFILER]"; echo "PROJEKT=$p/lclapp.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD="
    echo "DEFINITIONEN=LCL FPC"; echo "ONLINE=$online"; } >"$p/Tallyrun.ini"
  "$bin/engine-run" INSTRU 64 "$p/Tallyrun.ini" >"$work/$name.instru" 2>&1 || { cat "$work/$name.instru"; fail "$name: instrument"; }
  grep -q "Ticlink.MessageDlg" "$p/mainunit.pas" || fail "$name: MessageDlg is not redirected"
  grep -q "Ticlink.ProcessMessages" "$p/mainunit.pas" || fail "$name: ProcessMessages is not redirected"
  if [ "$online" = 1 ]; then
    grep -q "Ticlive.TicLiveOperation" "$p/lclapp.lpr" || fail "$name: the run call is not wrapped"
  else
    grep -q "TicLiveOperation" "$p/lclapp.lpr" && fail "$name: the run call is wrapped"
  fi
  if [ "$online" = 1 ]; then
    # The package builds with lazbuild from the files the instrumenter put into the output
    # directory (in a copy: its build leaves files of its own).
    mkdir -p "$work/pkg"
    for f in ticlink.pas ticlive.pas ticlive.lfm ticbundl.lpk libticmeter64.so; do
      cp "$out/$f" "$work/pkg/" || fail "$name: $f is not in the output directory"
    done
    (cd "$work/pkg" && lazb ticbundl.lpk >"$work/pkg.log" 2>&1) \
      || { grep -E "Error|Fatal" "$work/pkg.log" | head; fail "ticbundl.lpk does not build"; }
  fi
  for f in "$orig"/*.lfm "$orig"/*.lpi; do cmp -s "$f" "$p/$(basename "$f")" || fail "$name: $(basename "$f") was changed"; done
  (cd "$p" && lazb -B --bm=Profile lclapp.lpi >"$work/$name.build" 2>&1) \
    || { grep -E "Error|Fatal" "$work/$name.build" | head; fail "$name: build with PROFILE"; continue; }
  [ -x "$out/lclapp" ] || { fail "$name: the Profile build mode put no program into the output directory"; continue; }
  drive "$out/lclapp" "$online" && check_events "$out/lclapp.events" "$name"
  for e in tx2 txt tx3; do [ -s "$out/lclapp.$e" ] || fail "$name: no lclapp.$e"; done
  [ -e "$out/lclapp.nev" ] || fail "$name: no lclapp.nev"
  grep -q ';undefined' "$out/lclapp.txt" && fail "$name: routines without names in the results"
  markers="MINMAXON;CALLGRAPHON"; [ "$online" = 1 ] && markers="MINMAXLIVE;CALLGRAPHLIVE"
  tail -n 1 "$out/lclapp.tx2" | grep -q "^[0-9]*;[0-9]*;;$markers;" || fail "$name: markers of the run: $(tail -n 1 "$out/lclapp.tx2")"
  count=6; [ "$online" = 1 ] && count=4
  sort >"$work/want" <<WANT
mainunit;TMainForm;AskButClick 1
mainunit;TMainForm;BusyButClick 1
mainunit;TMainForm;CountButClick $count
mainunit;TMainForm;FormClose 1
mainunit;TMainForm;QuitButClick 1
mainunit;TMainForm;SecondButClick 1
mainunit;TMainForm;Timer1Timer 3
secondunit;TSecondForm;CloseButClick 1
secondunit;TSecondForm;FormShow 1
WANT
  details "$out/lclapp.txt" | grep -v '^Ticlink;' >"$work/got"
  diff -u "$work/want" "$work/got" || fail "$name: call counts"

  "$bin/engine-run" CLEAN 64 "$p/Tallyrun.ini" >"$work/$name.clean" 2>&1 || fail "$name: clean"
  for f in "$orig"/*; do
    [ -f "$f" ] || continue
    cmp -s "$f" "$p/$(basename "$f")" || fail "$name: $(basename "$f") is not given back by cleaning"
  done
  rm -rf "$p/lib"
  (cd "$p" && lazb -B lclapp.lpi >"$work/$name.plain" 2>&1) || fail "$name: the plain build after cleaning"
  [ "$online" = 0 ] && { drive "$p/lclapp" 0 && check_events "$p/lclapp.events" "$name: plain build after cleaning"; }
done

[ "$fails" = 0 ] && echo "LCL program passed"
exit $((fails > 0))
