// Conversion between UTF-8 (the program's texts) and Windows-1251 (the bytes
// stored in settings files and in the text fields of the state record).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Each byte becomes its character in UTF-8; bytes 0x00-0x7F pass unchanged.
// The one byte that Windows-1251 leaves unassigned (0x98) becomes '?'.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Each character becomes its Windows-1251 byte. Characters the code page
// cannot hold, and every byte of a malformed UTF-8 sequence, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// Decodes one UTF-8 sequence at text[pos]; returns its length and the code
// point, or length 1 and -1 for a malformed byte (overlong forms, surrogates,
// truncated sequences and values above U+10FFFF are malformed).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, long &cp);
