#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UBSan into build-sanitized/ (or
# $TELVIK_SANITIZED_BUILD_DIR) and runs the test suite there. Every sanitizer
# report ends its test process, so it fails that test.
# TELVIK_SANITIZED_TESTS=headless runs only the test programs that start no Qt view.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${TELVIK_SANITIZED_BUILD_DIR:-$root/build-sanitized}
# -O1 with line tables only: the usual level for sanitized code, and less
# than half the compile time of -O2 -g, which dominates the run.
TELVIK_BUILD_DIR=$build TELVIK_BUILD_TYPE=RelWithDebInfo \
  "$root/scripts/build.sh" -DTELVIK_SANITIZE=ON -DTELVIK_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
filter=()
if [ "${TELVIK_SANITIZED_TESTS:-all}" = headless ]; then
  filter=(--label-exclude qt)
fi
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 "${filter[@]}"
