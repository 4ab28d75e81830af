#include "platform/sys/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

struct Pair {
  const char *cp1251;
  const char *utf8;
};

// Texts the system stores, letters at both ends of the Cyrillic block and
// the irregular part of the code page.
const Pair kPairs[] = {
    {"", ""},
    {"TELVIK 1.0", "TELVIK 1.0"},
    {"\xC2\xF1\xF2\xF0\xEE\xE5\xED\xED\xFB\xE9" "CRC32=", "ВстроенныйCRC32="},
    {"\xC2\xCD\xC8\xCC\xC0\xCD\xC8\xC5!", "ВНИМАНИЕ!"},
    {"\xC0\xDF\xE0\xFF", "АЯая"},
    {"\xA8\xB8", "Ёё"},
    {"\x80\x81\x83\x8A", "ЂЃѓЉ"},
    {"\x88\x96\x97\x99\xB9", "€–—™№"},
    {"\xA0\xAB\xBB\xB0\xB1", "\u00A0«»°±"},
    {"\xA5\xB4\xAA\xBA\xAF\xBF\xB2\xB3", "ҐґЄєЇїІі"},
};

TEST(Cp1251, ConvertsKnownTextsBothWays) {
  for (const Pair &p : kPairs) {
    EXPECT_EQ(Cp1251ToUtf8(p.cp1251), p.utf8) << p.utf8;
    EXPECT_EQ(Utf8ToCp1251(p.utf8), p.cp1251) << p.utf8;
  }
}

TEST(Cp1251, ZeroBytesPassThrough) {
  const std::string bytes("a\0b", 3);
  EXPECT_EQ(Cp1251ToUtf8(bytes), bytes);
  EXPECT_EQ(Utf8ToCp1251(bytes), bytes);
}

// Every byte of the code page agrees with the C library's converter, and
// every assigned byte survives the round trip.
TEST(Cp1251, EveryByteMatchesSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char *ip = in, *op = out;
    size_t il = 1, ol = sizeof out;
    const bool assigned = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    const std::string ours = Cp1251ToUtf8(std::string(1, in[0]));
    if (assigned) {
      EXPECT_EQ(ours, std::string(out, op)) << "byte " << b;
      EXPECT_EQ(Utf8ToCp1251(ours), std::string(1, in[0])) << "byte " << b;
    } else {
      EXPECT_EQ(ours, "?") << "byte " << b;
    }
  }
  iconv_close(cd);
}

TEST(Cp1251, UnmappableAndMalformedBecomeQuestionMarks) {
  const Pair cases[] = {
      {"?", "\u4E2D"},               // CJK, not in the code page
      {"a?b", "a\xF0\x9F\x98\x80" "b"},  // emoji, one '?' for the whole sequence
      {"?", "\x80"},                 // stray continuation byte
      {"?(", "\xC3\x28"},            // lead byte without continuation, then "("
      {"??", "\xC0\xAF"},            // overlong '/'
      {"???", "\xED\xA0\x80"},       // surrogate half
      {"?", "\xD0"},                 // truncated at the end
      {"\xC0?", "А\u00C0"},          // Latin À has no place in Windows-1251
  };
  for (const Pair &c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
  EXPECT_EQ(Utf8ToCp1251("??"), "??");
}

}  // namespace
