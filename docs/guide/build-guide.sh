#!/usr/bin/env bash
# Builds the user guide: pictures of the windows (take-shots.sh), each wrapped in a PDF page,
# then the groff source typeset to PDF. Usage: build-guide.sh BIN_DIR SOURCE_DIR WORK_DIR OUT_PDF
set -euo pipefail
bin="$(cd "$1" && pwd)"; src="$(cd "$2" && pwd)"; work="$3"; pdf="$4"
here="$src/docs/guide"
rm -rf "$work"
mkdir -p "$work"
bash "$here/take-shots.sh" "$bin" "$src" "$work"
for png in "$work"/*.png; do python3 "$here/png2pdf.py" "$png" "${png%.png}.pdf"; done
(cd "$work" && groff -U -k -ms -Tpdf -P-pa4 "$here/guide.ms" >"$work/guide.pdf")
mv "$work/guide.pdf" "$pdf"
