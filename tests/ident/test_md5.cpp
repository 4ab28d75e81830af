/*
 * Tests the MD5 and CRC-32 routines against published vectors, the system's md5sum and zlib's
 * crc32. Md5InChunks drives the Init, Update and Final sequence over arbitrary cut points, so one
 * message can be digested many ways and compared with a single oracle. The CRC-32 tests run the
 * table way, the folding way and the dispatching entry point over the same random data. They
 * convert between the register these functions take and the finished value zlib works with.
 * GetFileCRC32 is checked for both the whole-file result and its failure cases.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "ident/crc32.h"

#include "tests/ident/ident_test_util.h"

namespace {

// One known message and the lower-case hex digest it must produce.
struct Vector {
  const char *message;
  const char *digest;
};

// RFC 1321, appendix A.5.
const Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite) {
  for (const Vector &v : kRfc1321Suite) EXPECT_EQ(Md5Of(v.message), v.digest) << '"' << v.message << '"';
}

// Feeds the ranges [0,cut1), [cut1,cut2), … and finally the rest up to bytes.size(). Cuts must be
// non-decreasing and no larger than the size, or end - at wraps around. A repeated cut yields a
// zero-length update.
std::string Md5InChunks(const std::string &bytes, std::initializer_list<std::size_t> cuts) {
  MD5Context ctx;
  MD5Init(&ctx);
  std::size_t at = 0;
  auto feed = [&](std::size_t end) {
    MD5Update(&ctx, reinterpret_cast<const unsigned char *>(bytes.data()) + at, static_cast<unsigned>(end - at));
    at = end;
  };
  for (std::size_t cut : cuts) feed(cut);
  // The last range always runs to the end, so an empty cut list digests the message in one update.
  feed(bytes.size());
  unsigned char d[16];
  MD5Final(d, &ctx);
  // DigestToHex writes into one static buffer, and the std::string return value takes its own copy
  // of that text before any later call can overwrite it.
  return DigestToHex(d);
}

// Updates split around the padding boundary (56) and the block size (64)
// give the digest of the whole, which the system's md5sum confirms.
TEST(Md5, SplitUpdatesAgreeWithWholeAndMd5sum) {
  TempDir dir;
  // Lengths sit on both sides of 56, where the length field no longer fits in the current block,
  // and of 64 and 128, the block boundaries.
  for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
    const std::string msg = RandomBytes(length, static_cast<unsigned>(length));
    const std::string oracle = SystemMd5(dir.Write("m", msg));
    EXPECT_EQ(Md5Of(msg), oracle) << length;
    for (std::size_t cut : {55u, 56u, 63u, 64u, 65u}) {
      // A cut past the end would make the first range longer than the message.
      if (cut > length) continue;
      EXPECT_EQ(Md5InChunks(msg, {cut}), oracle) << length << " cut " << cut;
      // Starts with an empty update at 0 and then repeats the cut, giving a zero-length update in
      // the middle.
      EXPECT_EQ(Md5InChunks(msg, {0, cut, cut}), oracle) << length << " empty chunks at " << cut;
      if (cut + 1 <= length) {
        // One byte first shifts every later update off the block boundary by one.
        EXPECT_EQ(Md5InChunks(msg, {1, cut + 1}), oracle) << length << " 1+" << cut;
      }
    }
  }
}

TEST(Md5, ByteByByteEqualsOneUpdate) {
  const std::string msg = RandomBytes(300, 7);
  MD5Context ctx;
  MD5Init(&ctx);
  // 300 single-byte updates cross several block boundaries with one byte buffered at a time.
  for (char c : msg) MD5Update(&ctx, reinterpret_cast<const unsigned char *>(&c), 1);
  unsigned char d[16];
  MD5Final(d, &ctx);
  // Copying the static hex buffer into a std::string makes this a comparison of text, not of
  // pointers.
  EXPECT_EQ(std::string(DigestToHex(d)), Md5Of(msg));
}

TEST(Md5, EmptyUpdatesChangeNothing) {
  MD5Context ctx;
  MD5Init(&ctx);
  // A null pointer with length 0 must be accepted and must add nothing.
  MD5Update(&ctx, nullptr, 0);
  MD5Update(&ctx, reinterpret_cast<const unsigned char *>("abc"), 3);
  MD5Update(&ctx, nullptr, 0);
  unsigned char d[16];
  MD5Final(d, &ctx);
  EXPECT_STREQ(DigestToHex(d), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, FinalLeavesTheContextAllZero) {
  MD5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char *>("abcdef"), 6);
  unsigned char d[16];
  MD5Final(d, &ctx);
  // Value-initialisation gives an all-zero context to compare byte for byte.
  const MD5Context zero{};
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
  // Pins the context layout at 88 bytes.
  EXPECT_EQ(sizeof(MD5Context), 88u);
}

TEST(DigestToHex, LowercaseInByteOrderInOneStaticBuffer) {
  // The bytes include 0x00, 0xff, 0x7f and 0x80 and mixed nibbles. 0xCD is the same value as 0xcd,
  // and the output must be lower case either way.
  const unsigned char a[16] = {0x00, 0x01, 0xab, 0xCD, 0xef, 0x10, 0x32, 0x54,
                               0x76, 0x98, 0xba, 0xdc, 0xfe, 0xff, 0x7f, 0x80};
  const unsigned char b[16] = {};
  const char *first = DigestToHex(a);
  EXPECT_STREQ(first, "0001abcdef1032547698badcfeff7f80");
  const char *second = DigestToHex(b);
  // Both calls return the same buffer, so the second call has replaced the text the first one
  // returned.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "00000000000000000000000000000000");
}

// Files of random bytes: every way we digest a file agrees with md5sum.
TEST(Md5, RandomFilesAgreeWithMd5sum) {
  TempDir dir;
  unsigned seed = 1;
  // Sizes straddle the 64-byte block and 1 MiB boundaries, so any chunked file reading is crossed
  // at odd offsets.
  for (std::size_t size : {1u, 63u, 64u, 1000u, 65543u, 1048576u + 3u, 3u * 1048576u + 17u}) {
    const std::string path = dir.Write("r" + std::to_string(size), RandomBytes(size, seed++));
    const std::string oracle = SystemMd5(path);
    char digest[kDigestTextSize];
    // A null last argument is accepted, and 0 means the digest was produced.
    ASSERT_EQ(md5verFileInfo(path.c_str(), digest, nullptr), 0);
    EXPECT_EQ(digest, oracle) << size;
    char expected[kDigestTextSize], actual[kDigestTextSize], whole[kDigestTextSize];
    // An all-f expected digest does not match these files, so the result is 1 while the actual and
    // whole texts are still filled in.
    EXPECT_EQ(CheckFileAgainstDigest(path.c_str(), "ffffffffffffffffffffffffffffffff", expected, actual, whole), 1);
    EXPECT_EQ(whole, oracle) << size;
    EXPECT_EQ(actual, oracle) << size;  // no marker in the file: actual equals whole
  }
}

// ---- CRC-32 ---------------------------------------------------------------

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32(reinterpret_cast<const unsigned char *>("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(reinterpret_cast<const unsigned char *>("a"), 1), 0xE8B7BE43u);
  // The CRC of no bytes is 0, with a null pointer allowed when the length is 0.
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Every length up to a few blocks of eight, from every alignment, and some
// long buffers agree with zlib.
TEST(Crc32, AgreesWithZlib) {
  const std::string data = RandomBytes(1 << 20, 99);
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  // Offsets 0 to 7 with lengths 0 to 70 cover every misalignment and every partial tail after
  // blocks of eight.
  for (unsigned offset = 0; offset < 8; ++offset)
    for (unsigned n = 0; n <= 70; ++n)
      ASSERT_EQ(Crc32(bytes + offset, n), crc32(0, bytes + offset, n)) << offset << " " << n;
  for (unsigned n : {1000u, 4093u, 65536u, 1u << 20}) EXPECT_EQ(Crc32(bytes, n), crc32(0, bytes, n)) << n;
}

// Both ways of running the register (carry-less folding where the processor
// has it, the tables everywhere) match zlib on random lengths, alignments and
// starting registers, lengths around the 64-byte and 16-byte lanes included.
TEST(Crc32, BothWaysAgreeWithZlibOnRandomRanges) {
  struct Way {
    const char *name;
    std::uint32_t (*update)(std::uint32_t, const unsigned char *, std::size_t);
    bool available;
  };
  // The folding way joins the test only where the processor reports carry-less multiply. The
  // dispatching entry point is always tested.
  const Way ways[] = {{"tables", Crc32UpdateByTable, true},
                      {"folding", Crc32UpdateByFolding, Crc32HasCarrylessMultiply()},
                      {"dispatch", Crc32Update, true}};
  // The 256 extra bytes keep at + n in bounds: the largest case is 255 + 2^20 ≤ 2^20 + 256.
  const std::string data = RandomBytes((1 << 20) + 256, 7);
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  // A fixed seed makes any failing offset and length reproducible.
  std::mt19937 rng(2024);
  std::uniform_int_distribution<std::size_t> offset(0, 255), shortLen(0, 300), longLen(0, 1 << 20);
  for (const Way &way : ways) {
    if (!way.available) {
      std::printf("CRC-32 %s: not offered by this processor\n", way.name);
      continue;
    }
    for (int i = 0; i < 3000; ++i) {
      const std::size_t at = offset(rng);
      // One draw in ten is long, up to 1 MiB. The rest stay at 300 bytes or less, around the 16-
      // and 64-byte lanes.
      const std::size_t n = i % 10 == 0 ? longLen(rng) : shortLen(rng);
      const std::uint32_t reg = static_cast<std::uint32_t>(rng());
      // zlib's crc32 takes and returns the finished value, so ~reg turns the register into zlib's
      // input. The outer ~ turns zlib's result back into a register.
      const std::uint32_t zlib = ~static_cast<std::uint32_t>(crc32(~reg & 0xFFFFFFFFu, bytes + at, static_cast<uInt>(n)));
      ASSERT_EQ(way.update(reg, bytes + at, n), zlib) << way.name << " offset " << at << " length " << n;
    }
  }
}

TEST(GetFileCRC32, WholeFileOrFailure) {
  TempDir dir;
  // 200003 is not a multiple of 8 or of a block size, so the tail is exercised.
  const std::string data = RandomBytes(200003, 5);
  const std::string path = dir.Write("f", data);
  unsigned int crc = 0;
  ASSERT_EQ(GetFileCRC32(path.c_str(), &crc), 0);
  EXPECT_EQ(crc, crc32(0, reinterpret_cast<const unsigned char *>(data.data()), static_cast<uInt>(data.size())));

  // A sentinel value shows that none of the three failures writes to the output.
  crc = 12345;
  // An empty file, a missing file and a directory all return -1.
  EXPECT_EQ(GetFileCRC32(dir.Write("empty", "").c_str(), &crc), -1);
  EXPECT_EQ(GetFileCRC32((dir / "missing").c_str(), &crc), -1);
  EXPECT_EQ(GetFileCRC32(dir.path().c_str(), &crc), -1);
  EXPECT_EQ(crc, 12345u);  // untouched on failure
}

}  // namespace
