#include "platform/sys/typed_number.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace {

std::string_view Trimmed(const char *text) {
  std::string_view s(text ? text : "");
  const auto blank = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool TypedTextIsBlank(const char *text) { return Trimmed(text).empty(); }

bool ReadTypedNumber(const char *text, double *value) {
  std::string s(Trimmed(text));
  // The decimal comma is written as often as the point.
  std::replace(s.begin(), s.end(), ',', '.');
  size_t start = 0;
  if (!s.empty() && s[0] == '+') start = 1;
  if (start >= s.size() || (start == 1 && s[1] == '-')) return false;
  // from_chars ignores the locale; the whole text must be the number: "7,5 В" or "7..5" is none.
  double v = 0;
  const char *end = s.data() + s.size();
  const auto [stop, error] = std::from_chars(s.data() + start, end, v, std::chars_format::general);
  if (error != std::errc() || stop != end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}
