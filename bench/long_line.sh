#!/usr/bin/env bash
# Instrument and Clean of one long line against its length: the line "begin x:=1; end; " repeated
# N times (N = 40,000, 80,000, 160,000: up to a 2.7 MB line) in three places: the body of a unit's
# routine, the program's main block, and a routine whose whole body (its BEGIN and END too) stands
# on that one line; and a routine's body line of "x:=o.ClassType.InstanceSize; " (a word holding
# CLASS that opens no type). The same text on N lines of their own is the yardstick. Work that grows with
# the line's length doubles from one N to the next (ratio x2); a search or copy from the start of
# the line for every word found shows as x4 or more.
# With OLD_BIN_DIR the older build is timed as well, on its own copy; a run longer than
# KES_BENCH_TIMEOUT seconds (default 120) is stopped and shown as such.
# Usage: bash bench/long_line.sh [BIN_DIR] [OLD_BIN_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/bin}"
old="${2:-}"
limit="${KES_BENCH_TIMEOUT:-120}"
[ -x "$bin/engine-run" ] || { echo "missing $bin/engine-run (build first)"; exit 1; }
[ -z "$old" ] || [ -x "$old/engine-run" ] || { echo "missing $old/engine-run"; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/kes-long-line.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# make DIR SHAPE N: a program and a unit with the repeated text where SHAPE puts it.
make() {
  python3 - "$@" <<'PY'
import os, sys
d, shape, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
unit_text = main_text = "  x := 0;"
line = "begin x:=1; end; " * n
body = "begin\n%s\nend;"
if shape == "routine": unit_text = line
elif shape == "main": main_text = line
elif shape == "class": unit_text = "x:=o.ClassType.InstanceSize; " * n
elif shape == "lines": unit_text = "\n".join(["begin x:=1; end; "] * n)
if shape == "one-line": body = "begin " + line + "end;"
else: body = body % unit_text
os.makedirs(os.path.join(d, "out"))
with open(os.path.join(d, "longline.lpr"), "w") as f:
    f.write("program longline;\nuses lunit;\nvar x: Integer;\nbegin\n%s\n  P;\nend.\n" % main_text)
with open(os.path.join(d, "lunit.pas"), "w") as f:
    f.write("unit lunit;\ninterface\nprocedure P;\nimplementation\nprocedure P;\nvar x: Integer; o: TObject;\n%s\nend.\n" % body)
with open(os.path.join(d, "Tallyrun.ini"), "w") as f:
    f.write("[PROFILER]\nPROJEKT=%s/longline.lpr\nEXEPFAD=%s/out\nSUCHPFAD=%s\nDEFINITIONEN=FPC\n"
            "INITIALISIERUNG=1\nLOKALEPROZ=1\nONLINE=0\n" % (d, d, d))
PY
}

# run EXE SHAPE N: instrument and then clean a fresh copy; prints the seconds of each, or
# ">LIMIT" for a run stopped at the limit.
run() {
  local exe="$1" shape="$2" n="$3" d="$work/p" t0 t1 r a b
  rm -rf "$d"
  make "$d" "$shape" "$n"
  for mode in INSTRU CLEAN; do
    t0=$(date +%s%N)
    if timeout "$limit" "$exe" "$mode" 64 "$d/Tallyrun.ini" >"$work/log" 2>&1 </dev/null; then
      t1=$(date +%s%N); r=$(awk -v t=$(((t1 - t0) / 1000000)) 'BEGIN { printf "%.2f", t / 1000 }')
    else
      r=">$limit"
    fi
    [ "$mode" = INSTRU ] && a="$r" || b="$r"
    [ "$r" = ">$limit" ] && { b=-; break; }
  done
  echo "$a $b"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ />/ || b ~ />/ || a <= 0) print "   -"; else printf "x%.1f", b / a }'; }

sides=("new:$bin/engine-run")
[ -z "$old" ] || sides+=("old:$old/engine-run")
printf '%-10s %-4s %18s %18s %18s   %s\n' shape side "N=40k instr/clean" "N=80k" "N=160k" "instrument 80k/40k, 160k/80k"
for shape in routine main one-line class lines; do
  for side in "${sides[@]}"; do
    name="${side%%:*}"; exe="${side#*:}"
    times=()
    for n in 40000 80000 160000; do
      # A longer line takes longer still: once stopped, the longer ones are not tried.
      if [ "${#times[@]}" -gt 0 ] && [ "${times[-2]}" = ">$limit" ]; then times+=(">$limit" -); continue; fi
      times+=($(run "$exe" "$shape" "$n"))
    done
    set -- "${times[@]}"
    printf '%-10s %-4s %9s/%-8s %9s/%-8s %9s/%-8s   %s %s\n' "$shape" "$name" "$1" "$2" "$3" "$4" "$5" "$6" \
      "$(ratio "$1" "$3")" "$(ratio "$3" "$5")"
  done
done
