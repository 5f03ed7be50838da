#!/usr/bin/env bash
# Every package of Free Pascal's packages tree as shipped (.pp and .pas units, include files,
# about 3,700 units), each one project: Instrument and then Clean must give every file of the
# tree back byte for byte.
# Called as: bash corpus_packages.sh BIN_DIR SOURCE_DIR
NEEDS=packages/fcl-base/src/inifiles.pp
source "$(dirname "$0")/corpus_common.bash"
source "$(dirname "$0")/tree_round_trip.bash"

cp -a "$fpcsrc/packages" "$work/tree"
chmod -R u+w "$work/tree"
round_trip_tree "$work/tree" "FPC UNIX LINUX CPU64 CPUX86_64"
echo "$projects packages instrumented and cleaned"
[ "$projects" -gt 100 ] || fail "only $projects packages found"
same_tree "$fpcsrc/packages" "$work/tree"
[ "$fails" = 0 ] && echo "every file given back byte for byte"
exit $((fails > 0))
