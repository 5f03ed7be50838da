#!/usr/bin/env bash
# One of Lazarus' own examples (easter/holyday from lazarus-src: two forms from .lfm files, a
# modal box, owner-drawn list lines) over the whole road with THREADS on: the user's Profile build
# mode added to its .lpi, instrumented, built with lazbuild, driven with xdotool, the call counts
# in viewer-dump, no threads message for a program without threads, Clean byte for byte.
# Called as: bash lcl_example.sh BIN_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/lcl_common.bash"

example="$(ls -d /usr/lib/lazarus/*/examples/easter 2>/dev/null | head -1)"
[ -n "$example" ] || { echo "FAIL the Lazarus examples (lazarus-src-2.2) are not installed"; exit 1; }
p="$work/holyday"
out="$p/out"
cp -r "$example" "$p"
chmod -R u+w "$p"
rm -rf "$p/lib" "$p"/*.res
mkdir -p "$out"
# The user's own step: a build mode that compiles with PROFILE into the output directory.
add_profile_mode "$p/holyday.lpi" holyday
[ $? = 0 ] || fail "the build mode could not be added"
cp -r "$p" "$work/orig"
{ echo "[PROFILER]"; echo "PROJEKT=$p/holyday.lpr"; echo "EXEPFAD=$out"; echo "SUCHPFAD="
  echo "DEFINITIONEN=LCL FPC"; echo "THREADS=1"; echo "ONLINE=0"; } >"$p/Tallyrun.ini"

"$bin/engine-run" INSTRU 64 "$p/Tallyrun.ini" >"$work/instru.log" 2>&1 || { cat "$work/instru.log"; fail "instrument"; }
grep -q '^THREADS=1' "$out/profile.ini" || fail "THREADS=1 is not in profile.ini"
for f in "$work/orig"/*.lfm "$work/orig"/*.lpi; do cmp -s "$f" "$p/$(basename "$f")" || fail "$(basename "$f") was changed"; done
if (cd "$p" && lazb -B --bm=Profile holyday.lpi >"$work/build.log" 2>&1); then
  "$out/holyday" >"$work/run.out" 2>&1 & pid=$!
  if m=$(find_window "^Holy Days$") && settled "$m"; then
    click "$m" 364 73        # Berechne
    click "$m" 364 25        # English
    click "$m" 364 169       # About: a modal box
    if a=$(find_window "Holy Days\"$"); then
      click "$a" 357 156     # its Exit
      window_gone "$a" || fail "the about box did not close"
    else
      fail "no about box"
    fi
    click "$m" 364 121       # End
  else
    fail "no main window: $(cat "$work/run.out"); shown: $(xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do printf '[%s] ' "$(xdotool getwindowname "$w")"; done)"
  fi
  ended $pid
  kill $pid 2>/dev/null && fail "the program did not end"
  wait $pid || fail "the program ended with $?: $(cat "$work/run.out")"
  sort >"$work/want" <<'WANT'
Main;TForm1;Button1CLICK 2
Main;TForm1;Button2CLICK 1
Main;TForm1;Button3CLICK 1
Main;TForm1;CalcEasterday 2
Main;TForm1;Form1SHOW 1
Main;TForm1;LanguageButtonCLICK 1
about;TAboutBox;Button1CLICK 1
WANT
  # How often the list draws its lines is the widget set's affair.
  details "$out/holyday.txt" | grep -v -e '^Ticlink;' -e 'Listbox1DrawItem' >"$work/got"
  diff -u "$work/want" "$work/got" || fail "call counts"
  grep -q "You need to check the option" "$work/dump.err" && fail "threads message for a program without threads"
else
  grep -E "Error|Fatal" "$work/build.log" | head; fail "build with PROFILE"
fi

"$bin/engine-run" CLEAN 64 "$p/Tallyrun.ini" >"$work/clean.log" 2>&1 || fail "clean"
for f in "$work/orig"/*; do
  [ -f "$f" ] || continue
  cmp -s "$f" "$p/$(basename "$f")" || fail "$(basename "$f") is not given back by cleaning"
done
[ "$fails" = 0 ] && echo "Lazarus example passed"
exit $((fails > 0))
