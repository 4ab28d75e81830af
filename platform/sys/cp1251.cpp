/*
 * Converts text between Windows-1251 and UTF-8 one character at a time. A byte maps by range:
 * ASCII passes through, 0xC0-0xFF are computed onto a contiguous block, and 0x80-0xBF go through
 * the 64-entry table; encoding runs the same ranges in reverse, scanning the table. DecodeUtf8
 * validates one sequence and reports malformed input as length 1 with -1, so Utf8ToCp1251 advances
 * one byte and writes one '?' for each bad byte.
 */
#include "platform/sys/cp1251.h"

#include <array>
#include <cstdint>

namespace {

// Code points of bytes 0x80-0xBF; 0 marks the unassigned byte 0x98.
// Bytes 0xC0-0xFF are the contiguous Cyrillic block U+0410-U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t CodePointOf(unsigned char byte) {
  if (byte < 0x80) return byte;
  // For example, byte 0xC5 gives 0x0410 + 5 = 0x0415.
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  return kHigh[byte - 0x80];
}

// Reverse lookup for the table part; the Cyrillic block and ASCII are computed.
int ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  // A linear scan over the 64 table entries; a code point found nowhere gives -1.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

// Only one- to three-byte forms are written; every code point passed here comes from CodePointOf,
// whose values stay below 0x10000.
void AppendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t pos, long &cp) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t len;
  char32_t value;
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this length, so an overlong form falls below it:
    // 0xC0 0x80 decodes to 0 and is rejected.
    len = 2, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, value = lead & 0x07, min = 0x10000;
  } else {
    cp = -1;
    return 1;
  }
  // A sequence cut off by the end of the text is malformed.
  if (pos + len > text.size()) {
    cp = -1;
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) {
      cp = -1;
      return 1;
    }
    value = (value << 6) | (c & 0x3F);
  }
  // Surrogate halves and values beyond U+10FFFF are rejected here.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    cp = -1;
    return 1;
  }
  cp = static_cast<long>(value);
  return len;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    const char32_t cp = CodePointOf(static_cast<unsigned char>(c));
    // CodePointOf returns 0 for byte 0 and the unassigned table slot; testing c keeps a real NUL
    // as NUL.
    if (cp == 0 && c != '\0')
      out += '?';
    else
      AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    long cp;
    pos += DecodeUtf8(utf8, pos, cp);
    // A malformed byte (-1) and an unmappable character both end up as '?'.
    const int byte = cp < 0 ? -1 : ByteOf(static_cast<char32_t>(cp));
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}
