// The signal file's codec: any bytes decode into at most the room given, and
// what was decoded encodes into bytes that decode to the same samples.
#include "fuzz/fuzz_targets.h"

#include "app/files.h"

#include <cstdlib>
#include <cstring>
#include <vector>

int FuzzSignalCodec(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    std::vector<double> samples(size / 8 + 1);
    const size_t n = WfmDecode(bytes, samples);
    if (n > size / 8)
        std::abort();
    const std::vector<uint8_t> encoded = WfmEncode(std::span<const double>(samples.data(), n));
    if (encoded.size() > WfmMaxBytes(n))
        std::abort();
    std::vector<double> back(n + 1);
    if (WfmDecode(encoded, back) != n || std::memcmp(back.data(), samples.data(), n * sizeof(double)) != 0)
        std::abort();
    // A buffer smaller than the file, as a module with little memory gives.
    std::vector<double> small(3);
    if (WfmDecode(bytes, small) > small.size())
        std::abort();
    return 0;
}
