#!/bin/bash
# viewer-dump on result lines as a measurement library or a hand may write them: fields that are
# no integer read as 0 and the run loads; counts and sums are shown with every digit; negative
# counts and sums, and totals beyond 64 bits, refuse the run with a status text.
set -u
BIN="$1"
DUMP="$BIN/viewer-dump"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

if [ "$(od -An -tx1 -j4 -N1 "$DUMP" | tr -d ' ')" = "02" ]; then SEP=";;"; else SEP=";"; fi
# A result set: one good routine and the line of the case.
set_up() {  # dir, results line
  mkdir -p "$1"
  printf '1;1000%sMINMAXON;CALLGRAPHON;c\r\n' "$SEP" > "$1/r.tx2"
  printf '1;U;C;Good;10.00;1;1;1;1;1000;1;1;1;1000;10.00;2;0;0;\r\n%s\r\n' "$2" > "$1/r.txt"
  echo aux > "$1/r.tx3"
}
# The details row of routine M, tab-separated, from a dump in cycles mode.
row_of() { awk -F'\t' '$0 == "## StringGridDet" {on = 1; next} /^## / {on = 0} on && $4 == "M"' "$1"; }

# ---- read as 0: the run loads, the other fields as written ----
# name | results line | the details row of M (cycles: %, Calls, Av. RT, RT-Sum, Av. RT *, RT-Sum *, % *)
while IFS='|' read -r name text want; do
  set_up "$WORK/$name" "$text"
  "$DUMP" "$WORK/$name/r.txt" --cycles > "$WORK/$name.out" 2>&1
  rc=$?
  [ "$rc" = 0 ] || { fail "$name: refused ($(grep '^RTLabel' "$WORK/$name.out"))"; continue; }
  got="$(row_of "$WORK/$name.out" | cut -f5-)"
  [ "$got" = "$(printf '%b' "$want")" ] || fail "$name: row [$got], wanted [$want]"
done <<'CASES'
empty-minrt|1;U;C;M;10.00;3;;2;3;6;1;2;3;6;10.00;3;0;0;|10.00\t3\t2\t6\t2\t6\t10.00
text-calls|1;U;C;M;10.00;many;1;2;3;6;1;2;3;6;10.00;3;0;0;|10.00\t0\t2\t6\t2\t6\t10.00
fraction-sum|1;U;C;M;10.00;3;1;2;3;6.5;1;2;3;6;10.00;3;0;0;|10.00\t3\t2\t0\t2\t6\t10.00
empty-child-sum|1;U;C;M;10.00;3;1;2;3;6;1;2;3;;10.00;3;0;0;|10.00\t3\t2\t6\t2\t0\t10.00
blank-maxrt|1;U;C;M;10.00;3;1;2; ;6;1;2;3;6;10.00;3;0;0;|10.00\t3\t2\t6\t2\t6\t10.00
CASES
# The total counts what was read: 1000 + 6.
set_up "$WORK/total" '1;U;C;M;10.00;3;;2;3;6;1;2;3;6;10.00;3;0;0;'
"$DUMP" "$WORK/total/r.txt" --cycles > "$WORK/total.out"
grep -qxF 'RTLabel:   CPU: 1000 MHz / Total RT: 1,006 CPU-cycles ' "$WORK/total.out" || fail "total: $(grep '^RTLabel' "$WORK/total.out")"

# ---- every digit of the largest values ----
set_up "$WORK/big" '1;U;C;M;10.00;9223372036854775807;1;1;1;9223372036854774807;1;1;1;9223372036854775807;10.00;3;1;2;9223372036854775807;5;0;'
"$DUMP" "$WORK/big/r.txt" --cycles > "$WORK/big.out" 2>&1
[ $? = 0 ] || fail "big: refused ($(grep '^RTLabel' "$WORK/big.out"))"
[ "$(row_of "$WORK/big.out" | cut -f6)" = "9,223,372,036,854,775,807" ] || fail "big calls: $(row_of "$WORK/big.out" | cut -f6)"
[ "$(row_of "$WORK/big.out" | cut -f8)" = "9,223,372,036,854,774,807" ] || fail "big sum: $(row_of "$WORK/big.out" | cut -f8)"
grep -qxF 'RTLabel:   CPU: 1000 MHz / Total RT: 9,223,372,036,854,775,807 CPU-cycles ' "$WORK/big.out" ||
  fail "big total: $(grep '^RTLabel' "$WORK/big.out")"

# ---- refused, with a status text and nothing of the run shown ----
while IFS='|' read -r name text status; do
  set_up "$WORK/$name" "$text"
  "$DUMP" "$WORK/$name/r.txt" --cycles > "$WORK/$name.out" 2>&1
  [ $? = 1 ] || fail "$name: not refused"
  grep -qxF "RTLabel: $status" "$WORK/$name.out" || fail "$name: $(grep '^RTLabel' "$WORK/$name.out")"
  [ -z "$(row_of "$WORK/$name.out")$(grep -c Good "$WORK/$name.out" | grep -v '^0$')" ] || fail "$name: rows shown"
done <<'CASES'
negative-calls|1;U;C;M;10.00;-3;1;2;3;6;1;2;3;6;10.00;3;0;0;| Error, negative call count or runtime sum
negative-sum|1;U;C;M;10.00;3;1;2;3;-6;1;2;3;6;10.00;3;0;0;| Error, negative call count or runtime sum
negative-child-sum|1;U;C;M;10.00;3;1;2;3;6;1;2;3;-6;10.00;3;0;0;| Error, negative call count or runtime sum
negative-peer-calls|1;U;C;M;10.00;3;1;2;3;6;1;2;3;6;10.00;3;1;2;-1;5;0;| Error, negative call count or runtime sum
total-overflows|1;U;C;M;10.00;3;1;2;3;9223372036854775000;1;2;3;6;10.00;3;0;0;| Error, call count or runtime sum beyond 64 bits
beyond-64-bits|1;U;C;M;10.00;92233720368547758070;1;2;3;6;1;2;3;6;10.00;3;0;0;| Error, call count or runtime sum beyond 64 bits
CASES

[ "$fails" = 0 ] && echo "lenient reading checks passed"
exit $((fails > 0))
