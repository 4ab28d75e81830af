// MD5 message digest (RFC 1321).
#pragma once

#include <cstdint>

// State of one digest computation; 88 bytes.
struct MD5Context {
  std::uint32_t state[4];    // A, B, C, D
  std::uint32_t count[2];    // number of input bits so far, low word first (mod 2^64)
  unsigned char buffer[64];  // pending part of the current 64-byte block
};
static_assert(sizeof(MD5Context) == 88);

void MD5Init(MD5Context *context);
void MD5Update(MD5Context *context, const unsigned char *input, unsigned int count);
// Pads, appends the length, writes the 16-byte digest and zeroes the context.
void MD5Final(unsigned char digest[16], MD5Context *context);
