#include "ident/crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TELVIK_CRC_FOLDING 1
#endif

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

// Slicing-by-8 tables: table[0] is the classic byte table; table[k][b] is the
// CRC of byte b followed by k zero bytes, so eight bytes fold in one step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
    t[0][b] = c;
  }
  for (std::uint32_t b = 0; b < 256; ++b)
    for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

inline std::uint32_t LoadLE32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

#if TELVIK_CRC_FOLDING

// Folding constant for a distance of e bits: x^e mod P in the reflected bit
// order, shifted left once because a carry-less product of two reflected
// operands comes out one bit short.
constexpr std::uint64_t FoldConstant(int e) {
  std::uint64_t r = 1;  // x^0, normal bit order, 33 bits wide while reducing
  for (int i = 0; i < e; ++i) {
    r <<= 1;
    if (r & (std::uint64_t(1) << 32)) r ^= 0x104C11DB7u;
  }
  std::uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if (r & (std::uint64_t(1) << i)) reflected |= std::uint64_t(1) << (31 - i);
  return reflected << 1;
}

// A 16-byte lane moves 4 lanes (512 bits) or 1 lane (128 bits) ahead; its
// first 8 bytes hold the higher powers of x, so they take the longer distance.
constexpr std::uint64_t kFold4Low = FoldConstant(4 * 128 + 32), kFold4High = FoldConstant(4 * 128 - 32);
constexpr std::uint64_t kFold1Low = FoldConstant(128 + 32), kFold1High = FoldConstant(128 - 32);
static_assert(kFold4Low == 0x154442bd4 && kFold1High == 0x0ccaa009e);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const unsigned char *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

#endif

}  // namespace

std::uint32_t Crc32UpdateByTable(std::uint32_t crc, const unsigned char *p, std::size_t n) {
  const auto &t = kCrcTables;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = LoadLE32(p) ^ crc;
    const std::uint32_t hi = LoadLE32(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if TELVIK_CRC_FOLDING

bool Crc32HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}

// Four 16-byte lanes are folded ahead over the data, then into one lane. The
// lane left over is congruent, modulo the polynomial, to all the bytes folded
// so far, so its own 16 bytes, run through the tables from a zero register,
// give the register; the tail that fills no lane follows by table as well.
__attribute__((target("pclmul,sse2"))) std::uint32_t Crc32UpdateByFolding(std::uint32_t crc, const unsigned char *p,
                                                                         std::size_t n) {
  if (n < 64) return Crc32UpdateByTable(crc, p, n);
  const __m128i fold4 = _mm_set_epi64x(static_cast<long long>(kFold4High), static_cast<long long>(kFold4Low));
  const __m128i fold1 = _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x0 = Fold(x0, fold4, Load(p));
    x1 = Fold(x1, fold4, Load(p + 16));
    x2 = Fold(x2, fold4, Load(p + 32));
    x3 = Fold(x3, fold4, Load(p + 48));
  }
  __m128i x = Fold(Fold(Fold(x0, fold1, x1), fold1, x2), fold1, x3);
  for (; n >= 16; p += 16, n -= 16) x = Fold(x, fold1, Load(p));
  alignas(16) unsigned char lane[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(lane), x);
  return Crc32UpdateByTable(Crc32UpdateByTable(0, lane, 16), p, n);
}

#else

bool Crc32HasCarrylessMultiply() { return false; }

std::uint32_t Crc32UpdateByFolding(std::uint32_t crc, const unsigned char *p, std::size_t n) {
  return Crc32UpdateByTable(crc, p, n);
}

#endif

std::uint32_t Crc32Update(std::uint32_t crc, const unsigned char *p, std::size_t n) {
  return Crc32HasCarrylessMultiply() ? Crc32UpdateByFolding(crc, p, n) : Crc32UpdateByTable(crc, p, n);
}
