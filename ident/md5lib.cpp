/*
 * Computes MD5 digests in pieces. MD5Init sets the four state words, the bit counter and the
 * 64-byte buffer. MD5Update keeps a partial block in the buffer and hands whole blocks to
 * MD5Transform. MD5Final pads the message, appends its bit length and writes the state out low
 * byte first. The calls must run as Init, any number of Updates, then one Final; Final wipes the
 * context, so hashing again needs a new Init.
 */
#include "ident/md5lib.h"

#include <cstring>

// The block transform reads the input block in place when a whole block is
// available, so long inputs are hashed without copying through the buffer.

namespace {

// Needs n from 1 to 31: with n = 0, x >> 32 would be a shift by the full width, which C++ leaves
// undefined. Every shift amount passed below lies in that range.
inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four auxiliary functions in forms that need fewer operations:
// F and G select bits, H is parity, I is RFC 1321's as written.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
// The two terms never share a set bit, because one is masked by z and the other by ~z, so + gives
// the same result as |.
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) + (y & ~z); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Assembles the word from bytes in little-endian order whatever the host's byte order, so digests
// match across machines.
inline std::uint32_t LoadLE32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLE32(unsigned char *p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Expands to two statements without braces, so it is used only as a complete statement of its own.
#define MD5_STEP(f, a, b, c, d, x, s, ac) \
  (a) += f((b), (c), (d)) + (x) + static_cast<std::uint32_t>(ac); \
  (a) = RotateLeft((a), (s)) + (b)

// The 64 steps of RFC 1321, section 3.4, over `blocks` consecutive blocks.
void MD5Transform(std::uint32_t state[4], const unsigned char *block, std::size_t blocks) {
  // The state is copied into locals for all the blocks and stored back once at the end; with
  // blocks == 0 the state is left unchanged.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, block += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    // The chaining values before this block; each is added back after the 64 steps.
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

    MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

    MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP

}  // namespace

// Clears the buffer so that a context copied before any input holds no stale bytes.
void MD5Init(MD5Context *context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Update(MD5Context *context, const unsigned char *input, unsigned int count) {
  if (count == 0) return;
  // Bytes already waiting in the buffer, taken from the bit count before it grows. count[0] holds
  // the low 32 bits of the total bit length and count[1] the high bits.
  const unsigned int pending = (context->count[0] >> 3) & 0x3F;

  const std::uint32_t bitsLow = static_cast<std::uint32_t>(count) << 3;
  context->count[0] += bitsLow;
  // Carry when count * 8 wraps. For count = 0x20000000, bitsLow is 0, and count >> 29 = 1 supplies
  // the lost bit in count[1].
  if (context->count[0] < bitsLow) ++context->count[1];
  context->count[1] += static_cast<std::uint32_t>(count >> 29);

  unsigned int done = 0;
  if (pending != 0) {
    const unsigned int room = 64 - pending;
    // Input that does not complete the pending block is only buffered. For example, with pending
    // 60 and count 3, room is 4, so nothing is transformed.
    if (count < room) {
      std::memcpy(context->buffer + pending, input, count);
      return;
    }
    std::memcpy(context->buffer + pending, input, room);
    MD5Transform(context->state, context->buffer, 1);
    done = room;
  }
  // Whole blocks are taken from the input itself. For pending 60 and count 10, 4 bytes finish the
  // buffered block, whole is 0, and the last 6 bytes go to the start of the buffer.
  const unsigned int whole = (count - done) / 64;
  MD5Transform(context->state, input + done, whole);
  done += whole * 64;
  std::memcpy(context->buffer, input + done, count - done);
}

void MD5Final(unsigned char digest[16], MD5Context *context) {
  // The length is captured before padding, because the padding's own MD5Update calls advance the
  // counter.
  unsigned char length[8];
  StoreLE32(length, context->count[0]);
  StoreLE32(length + 4, context->count[1]);

  // Pad to 56 bytes mod 64: one 0x80 byte, then zeros; then the 8-byte length.
  static const unsigned char padding[64] = {0x80};
  const unsigned int pending = (context->count[0] >> 3) & 0x3F;
  // Padding takes 1 to 64 bytes so that 8 bytes of length finish a block. For pending 55 the
  // padding is the 0x80 byte alone; for pending 56 it is 64 bytes, reaching 120, which is 56 mod
  // 64.
  const unsigned int padLen = pending < 56 ? 56 - pending : 120 - pending;
  MD5Update(context, padding, padLen);
  MD5Update(context, length, 8);

  for (int i = 0; i < 4; ++i) StoreLE32(digest + 4 * i, context->state[i]);
  // Wipes the state and the buffered input; the context is unusable until MD5Init runs again.
  std::memset(context, 0, sizeof *context);
}
