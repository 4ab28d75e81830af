#!/bin/sh
# Runs one test program with a private directory for the simulated modules'
# EEPROM images and a private cache folder, so that no test reads or
# overwrites the images of the operator's own bench or the transform plans
# kept in the user's cache, nor those of a test running beside it.
dir=$(mktemp -d "${TMPDIR:-/tmp}/telvik-test-eeprom.XXXXXX") || exit 1
mkdir "$dir/cache" || exit 1
TELVIK_BENCH_EEPROM_DIR=$dir XDG_CACHE_HOME=$dir/cache "$@"
rc=$?
rm -rf "$dir"
exit $rc
