#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts T_Telvik on the simulated bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${TELVIK_BUILD_DIR:-$root/build}
cd "$build/bin"
exec ./T_Telvik "$@"
