#!/bin/sh
# Runs one test program with a private directory for the simulated modules'
# EEPROM images, so that no test reads or overwrites the images of the
# operator's own bench, or those of a test running beside it.
dir=$(mktemp -d "${TMPDIR:-/tmp}/telvik-test-eeprom.XXXXXX") || exit 1
TELVIK_BENCH_EEPROM_DIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
