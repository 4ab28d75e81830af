// The verification library's three exports on doubles from the input: 32
// bytes give the four arguments (missing bytes read as zero). The texts must
// end inside the 32 characters a caller supplies.
#include "fuzz/fuzz_targets.h"

#include "mathlib/zorvex_math.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kTextSize = 32;

void RequireText(const char *text) {
    if (std::memchr(text, 0, kTextSize) == nullptr)
        std::abort();
}
}  // namespace

int FuzzMathExports(const uint8_t *data, size_t size) {
    double a[4] = {};
    std::memcpy(a, data, size < sizeof a ? size : sizeof a);
    double delta = 0;
    const long abs = zorvexMath_povCheckValueAbs(a[0], a[1], a[2], &delta);
    if (abs != 0 && abs != 1)
        std::abort();
    char stdstr[kTextSize], prcstr[kTextSize];
    std::memset(stdstr, 'X', sizeof stdstr);
    std::memset(prcstr, 'X', sizeof prcstr);
    const long proc = zorvexMath_povCheckValueProc(a[0], a[1], a[2], a[3], stdstr, prcstr);
    if (proc != 0 && proc != 1)
        std::abort();
    RequireText(stdstr);
    RequireText(prcstr);
    if (zorvexMath_povCheckValueProc(a[0], a[1], a[2], a[3], nullptr, nullptr) != proc)
        std::abort();
    double k123 = 0, k1234 = 0;
    zorvexMath_translateKDN(a[0], a[1], a[2], a[3], &k123, &k1234);
    return 0;
}
