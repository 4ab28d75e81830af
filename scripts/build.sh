#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $TELVIK_BUILD_DIR).
# TELVIK_BUILD_TARGETS, when set, names the only targets to build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELVIK_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TELVIK_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
read -r -a targets <<< "${TELVIK_BUILD_TARGETS:-}"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j"$(nproc)"
fi
