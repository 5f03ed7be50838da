#!/usr/bin/env bash
# Every package of Free Pascal's packages tree as shipped (.pp and .pas units, include files,
# about 3,700 units), each one project: Instrument and then Clean must give every file of the
# tree back byte for byte, and the files given up must be the ones listed in
# tests/data/corpus/packages.given-up.
# Called as: bash corpus_packages.sh BIN_DIR SOURCE_DIR
NEEDS=packages/fcl-base/src/inifiles.pp
source "$(dirname "$0")/corpus_common.bash"
source "$(dirname "$0")/tree_round_trip.bash"

cp -a "$fpcsrc/packages" "$work/tree"
chmod -R u+w "$work/tree"
round_trip_checked "$fpcsrc/packages" "$work/tree" "FPC UNIX LINUX CPU64 CPUX86_64" 100 packages packages
