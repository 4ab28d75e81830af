#!/usr/bin/env bash
# Fuzzes each target of fuzz/ for SECONDS seconds (default 60) with libFuzzer.
# Installs clang when missing, builds the libFuzzer programs with AddressSanitizer
# and UBSan into build-fuzz/ (or $TELVIK_FUZZ_BUILD_DIR) and starts every target
# from its seed corpus in fuzz/corpus/. New inputs are kept in build-fuzz/corpus/;
# an input that breaks a target is left in build-fuzz/crashes/<target>/ and makes
# the script fail. Copy such an input into fuzz/corpus/<target>/ once it is fixed.
set -euo pipefail
seconds=${1:-60}
case "$seconds" in *[!0-9]* | "") echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" fuzz
build=${TELVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
sanitizers="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELVIK_FUZZ=ON -DTELVIK_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
targets=(panel_settings signal_codec file_identity math_exports graph_paint)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
failed=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target" crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  echo "== $target: $seconds s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" \
      "$work" "$root/fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "broken: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
