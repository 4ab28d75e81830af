// The CRC-32 register of IEEE 802.3 (reflected polynomial 0xEDB88320) run
// over a range of bytes: by carry-less multiplication where the processor has
// it, by tables elsewhere. Both give the same register for every input.
#pragma once

#include <cstddef>
#include <cstdint>

// The register after n more bytes; it is neither preset nor complemented here.
std::uint32_t Crc32Update(std::uint32_t crc, const unsigned char *p, std::size_t n);

// The two ways, for the tests and the benchmarks.
std::uint32_t Crc32UpdateByTable(std::uint32_t crc, const unsigned char *p, std::size_t n);
// Needs Crc32HasCarrylessMultiply().
std::uint32_t Crc32UpdateByFolding(std::uint32_t crc, const unsigned char *p, std::size_t n);
bool Crc32HasCarrylessMultiply();
