#!/usr/bin/env bash
# Builds the test programs whose code runs helper threads (label "threads":
# the graph's parallel paint, cyclic runs over the bench's parallel records,
# the measuring of transform plans) with ThreadSanitizer into build-tsan/ (or
# $TELVIK_TSAN_BUILD_DIR) and runs their tests. Every report ends its test
# process, so it fails that test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${TELVIK_TSAN_BUILD_DIR:-$root/build-tsan}
TELVIK_BUILD_DIR=$build TELVIK_BUILD_TYPE=RelWithDebInfo TELVIK_BUILD_TARGETS=thread_tests \
  "$root/scripts/build.sh" -DTELVIK_TSAN=ON -DTELVIK_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 -L threads
