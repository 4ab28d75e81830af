// libFuzzer's entry point for one target, chosen when the harness is built
// (TELVIK_FUZZ_TARGET names a function of fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return TELVIK_FUZZ_TARGET(data, size); }
