#!/usr/bin/env bash
# The built user guide is a valid PDF and holds a picture of every window, each the picture
# taken from the program (same size), on its own. Called as: bash user_guide.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
src="$2"
pdf="$bin/GuideKNR.pdf"
fail() { echo "FAIL: $*"; exit 1; }
[ -s "$pdf" ] || fail "no $pdf (the build makes it with groff, fpc and xvfb-run)"
command -v pdfinfo >/dev/null && command -v pdfimages >/dev/null || fail "poppler-utils missing"
info="$(pdfinfo "$pdf" 2>&1)" || fail "not a valid PDF: $info"
pages="$(echo "$info" | awk '/^Pages:/ {print $2}')"
[ "${pages:-0}" -ge 3 ] || fail "only ${pages:-0} pages"
# pdftotext reads the whole text: every object and stream must decode.
text="$(pdftotext "$pdf" - 2>/dev/null)" || fail "pdftotext cannot read the guide"
grep -q "Kestrinor User Guide" <<<"$text" || fail "title missing"
shots="$(dirname "$bin")/docs/guide"
# Every picture the guide's source names, taken and placed at the size it was taken.
images="$(pdfimages -list "$pdf" | awk 'NR > 2 {print $4 "x" $5}')"
names="$(grep -o '^\.PIC [a-z-]*' "$src/docs/guide/guide.ms" | cut -d' ' -f2)"
[ -n "$names" ] || fail "the guide names no pictures"
for n in main-window log-window viewer-window call-graph-window critical-path-window browser-window \
         never-called-window options-window time-stamp-warning; do
  echo "$names" | grep -qx "$n" || fail "the guide has no picture of $n"
done
for n in $names; do
  png="$shots/$n.png"
  [ -s "$png" ] || fail "no picture $png"
  size="$(identify -format '%wx%h' "$png")"
  echo "$images" | grep -qx "$size" || fail "picture $n ($size) is not in the PDF"
done
[ "$(echo "$images" | wc -l)" = "$(echo "$names" | wc -l)" ] || fail "pictures: $(echo "$images" | wc -l), named: $(echo "$names" | wc -l)"
echo "user guide: all checks passed"
