// The signal file's codec: any bytes decode into at most the room given, and
// what was decoded encodes into bytes that decode to the same samples. A load
// either refuses the bytes and leaves the record as it was, or fills it with
// finite samples and zeros after them.
#include "fuzz/fuzz_targets.h"

#include "app/files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Loads bytes into a record of `room` samples holding a marker value.
static void CheckLoad(std::span<const uint8_t> bytes, size_t room) {
    const double marker = -7.25;
    std::vector<double> record(room, marker);
    const bool complete = bytes.size() <= WfmMaxBytes(room);
    const WfmFault fault = WfmLoad(bytes, complete, record);
    if (fault != WfmFault::None) {
        if (std::any_of(record.begin(), record.end(), [&](double v) { return v != marker; }))
            std::abort();
        if (WfmFaultText(fault).empty())
            std::abort();
        return;
    }
    if (complete && bytes.empty())
        std::abort();
    std::vector<double> expected(room, 0.0);
    const size_t n = WfmDecode(bytes, expected);
    if (std::memcmp(expected.data(), record.data(), room * sizeof(double)) != 0)
        std::abort();
    if (!std::all_of(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n),
                     [](double v) { return std::isfinite(v); }))
        std::abort();
}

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
    CheckLoad(bytes, 3);
    CheckLoad(bytes, size / 8 + 1);
    return 0;
}
