/*
 * Runs the typed-number reader and the blank test over fixed tables of text. Each case gives the
 * text, whether it must be read, and the value expected. A refused read must leave the output
 * exactly as it was. The tables cover signs, spaces, a comma or point as the decimal separator,
 * exponents, overflow and null.
 */
#include "platform/sys/typed_number.h"

#include <gtest/gtest.h>

namespace {

TEST(TypedNumber, IsReadOnlyWhenTheWholeTextIsOneNumber) {
  struct Case {
    const char *text;
    bool read;
    double value;
  };
  // Accepted forms include surrounding spaces, a sign, a leading separator (",5" is 0.5) and an
  // exponent ("1e1" is 10). Anything after the number is refused, as are a space inside it, a
  // second separator, a doubled sign, "0x10", "inf", "nan", "1e999" (beyond a double) and null.
  const Case cases[] = {{"7.5", true, 7.5},     {"7,5", true, 7.5},    {" 7,5 ", true, 7.5},  {"-7,5", true, -7.5},
                        {"+7.5", true, 7.5},    {"10", true, 10},      {"1e1", true, 10},     {",5", true, 0.5},
                        {"7,5 В", false, 0},    {"7..5", false, 0},    {"7.5.1", false, 0},   {"", false, 0},
                        {"   ", false, 0},      {"abc", false, 0},     {"7abc", false, 0},    {"+-7", false, 0},
                        {"0x10", false, 0},     {"inf", false, 0},     {"nan", false, 0},     {"1e999", false, 0},
                        {"1e", false, 0},       {"7 5", false, 0},     {nullptr, false, 0}};
  for (const Case &c : cases) {
    // The output starts at -1234, a value no case reads, so any write on a refused text shows up
    // in the next check.
    double v = -1234;
    // A null text is printed as "(null)" because streaming a null char pointer is undefined.
    EXPECT_EQ(ReadTypedNumber(c.text, &v), c.read) << (c.text ? c.text : "(null)");
    EXPECT_DOUBLE_EQ(v, c.read ? c.value : -1234) << (c.text ? c.text : "(null)");
  }
}

// What a coefficient field is typed with: the comma is the decimal point and
// never a group separator, and an exponent may follow either.
TEST(TypedNumber, ReadsACommaAsTheDecimalPointNeverAsAGroupSeparator) {
  struct Case {
    const char *text;
    bool read;
    double value;
  };
  // "1,000" is one, not a thousand, because the comma is only a decimal point. A second separator
  // in "8,125,0" or "1.000,5" refuses the text, and a lone "," or "-" has no digit to read.
  const Case cases[] = {{"0,9985", true, 0.9985}, {"81,25", true, 81.25},  {"1,000", true, 1.0},
                        {"0,", true, 0.0},        {"1,5e-3", true, 1.5e-3}, {"1.5E+3", true, 1500},
                        {"1e-40", true, 1e-40},   {"8,125,0", false, 0},   {"1.000,5", false, 0},
                        {"8 125", false, 0},      {"-", false, 0},         {",", false, 0}};
  for (const Case &c : cases) {
    double v = -1234;
    EXPECT_EQ(ReadTypedNumber(c.text, &v), c.read) << c.text;
    EXPECT_DOUBLE_EQ(v, c.read ? c.value : -1234) << c.text;
  }
}

// Null, empty, and spaces or tabs alone count as blank, while a single digit among spaces does
// not.
TEST(TypedNumber, BlankIsOnlySpaces) {
  EXPECT_TRUE(TypedTextIsBlank(nullptr));
  EXPECT_TRUE(TypedTextIsBlank(""));
  EXPECT_TRUE(TypedTextIsBlank(" \t "));
  EXPECT_FALSE(TypedTextIsBlank(" 0 "));
}

}  // namespace
