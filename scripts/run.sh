#!/usr/bin/env bash
# Installs the dependencies, builds what the programs need (both programs, the
# planning program telvik-planner beside them, the driver and the verification
# library, with their icons and help) and starts T_Telvik on the simulated
# bench. Tests and benchmarks are left to test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
TELVIK_BUILD_TARGETS="T_Telvik Telvik zorvex zorvex_math telvik_buttons telvik_help" "$root/scripts/build.sh"
build=${TELVIK_BUILD_DIR:-$root/build}
cd "$build/bin"
exec ./T_Telvik "$@"
