/*
 * Loads the built math library the way an outside caller does and checks both the file and its
 * three exported functions. The fixture opens the library once per suite with dlopen and resolves
 * the three entry points into static pointers, which every test then calls directly. File tests
 * read the ELF dynamic symbol table, a prototype section, the version record, the built-in CRC
 * text and the program's expected MD5. Function tests are case tables. The percentage check runs
 * as a parameterised suite, which inherits the same fixture and its suite setup.
 */
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "ident/MorvlMD5.h"
#include "ident/expected_digest.h"
#include "platform/sys/cp1251.h"
#include "platform/sys/elfversion.h"

namespace {

using CheckAbsFn = long (*)(const double, const double, const double, double *);
using CheckProcFn = long (*)(const double, const double, const double, const double, char *, char *);
using TranslateFn = void (*)(double, double, double, double, double *, double *);

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Returns an empty string when the file cannot be opened, so later size checks fail instead of
// crashing.
std::string ReadAll(const char *path) {
  std::string s;
  if (std::FILE *f = std::fopen(path, "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// The delivered library, loaded as an outside caller loads it.
class ZorvexMath : public ::testing::Test {
 protected:
  // RTLD_NOW resolves every symbol at load, so unresolved dependencies show up here. A fatal
  // assertion only leaves this function, so the per-test SetUp repeats the checks on the pointers.
  static void SetUpTestSuite() {
    handle_ = dlopen(ZORVEX_MATH_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    checkAbs_ = reinterpret_cast<CheckAbsFn>(dlsym(handle_, "zorvexMath_povCheckValueAbs"));
    checkProc_ = reinterpret_cast<CheckProcFn>(dlsym(handle_, "zorvexMath_povCheckValueProc"));
    translate_ = reinterpret_cast<TranslateFn>(dlsym(handle_, "zorvexMath_translateKDN"));
  }
  static void TearDownTestSuite() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  // Stops each test before it calls through a null pointer when a symbol was not found.
  void SetUp() override {
    ASSERT_NE(checkAbs_, nullptr);
    ASSERT_NE(checkProc_, nullptr);
    ASSERT_NE(translate_, nullptr);
  }

  // Static members shared by every test of the suite, and by the derived CheckValueProc suite,
  // which runs this setup again.
  static inline void *handle_ = nullptr;
  static inline CheckAbsFn checkAbs_ = nullptr;
  static inline CheckProcFn checkProc_ = nullptr;
  static inline TranslateFn translate_ = nullptr;
};

// ---- the file ---------------------------------------------------------------

TEST_F(ZorvexMath, ExportsExactlyTheThreeFunctions) {
  const auto symbols = ReadElfSection(ZORVEX_MATH_PATH, ".dynsym");
  const auto names = ReadElfSection(ZORVEX_MATH_PATH, ".dynstr");
  ASSERT_TRUE(symbols && names);
  std::set<std::string> exported;
  // Steps through whole Elf64_Sym entries only; the condition stops before a partial trailing
  // entry.
  for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= symbols->size(); off += sizeof(Elf64_Sym)) {
    Elf64_Sym sym;
    // Copying into a local avoids a misaligned read from the section buffer.
    std::memcpy(&sym, symbols->data() + off, sizeof sym);
    const int bind = ELF64_ST_BIND(sym.st_info);
    // Undefined imports and local symbols are not exports.
    if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
    // Hidden and protected symbols are not visible to dlsym callers in other objects.
    if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
    // st_name is a byte offset into the .dynstr text.
    exported.insert(names->c_str() + sym.st_name);
  }
  EXPECT_EQ(exported, (std::set<std::string>{"zorvexMath_povCheckValueAbs", "zorvexMath_povCheckValueProc",
                                             "zorvexMath_translateKDN"}));
  // The symbol holding the CRC text must not be reachable by name.
  EXPECT_EQ(dlsym(handle_, "BuiltInCrc"), nullptr);
}

TEST_F(ZorvexMath, CarriesThePrototypeText) {
  const auto text = ReadElfSection(ZORVEX_MATH_PATH, "CVIDLLPROTOTYPES");
  ASSERT_TRUE(text.has_value());
  const std::string expected =
      "long __stdcall zorvexMath_povCheckValueAbs(const double value, const double stdvalue, const double "
      "stddelta, double *delta);\n"
      "long __stdcall zorvexMath_povCheckValueProc(const double prcrange, const double stdval, const double val, "
      "const double stdprc, char *stdstr, char *prcstr);\n"
      "void __stdcall zorvexMath_translateKDN(double K1, double K2, double K3, double K4, double *mulCoef, double "
      "*mulCoefM);\n";
  // The section holds the three prototype lines followed by one terminating zero byte.
  EXPECT_EQ(*text, expected + '\0');
}

TEST_F(ZorvexMath, CarriesItsVersionRecord) {
  const auto record = ReadElfVersionRecord(ZORVEX_MATH_PATH);
  ASSERT_TRUE(record.has_value());
  const std::pair<const char *, const char *> expected[] = {
      {"FileVersion", "1.0"},          {"ProductVersion", "1.0"},
      {"FileDescription", "zorvex_math"}, {"InternalName", "zorvex_math"},
      {"OriginalFilename", "libzorvex_math.so"},
  };
  for (const auto &[key, value] : expected) {
    const std::string *v = FindVersionEntry(*record, key);
    ASSERT_NE(v, nullptr) << key;
    EXPECT_EQ(*v, value) << key;
  }
  char version[kVersionTextSize];
  GetFInfo(ZORVEX_MATH_PATH, version, nullptr, nullptr, nullptr);
  EXPECT_STREQ(version, "1.0");
}

// An outside checker finds the marker once, reads 8 upper-case hex digits and
// a zero byte, and gets the same value as the CRC-32 (zlib) of the file with
// those digits as '0'.
TEST_F(ZorvexMath, BuiltInCrcTextVerifies) {
  const std::string file = ReadAll(ZORVEX_MATH_PATH);
  // Converted to the single-byte code page, so the marker is exactly 16 bytes as the file stores
  // it.
  const std::string marker = Utf8ToCp1251("ВстроенныйCRC32=");
  ASSERT_EQ(marker.size(), 16u);
  const char *at = FindMarker(file.size(), marker.c_str(), file.data());
  ASSERT_NE(at, nullptr);
  const std::size_t pos = static_cast<std::size_t>(at - file.data());
  // Searching from pos + 1 finds any second copy of the marker.
  EXPECT_EQ(file.find(marker, pos + 1), std::string::npos) << "one built-in CRC text only";

  const std::size_t digits = pos + marker.size();
  // Room is needed for the 8 hex digits and the zero byte behind them.
  ASSERT_LE(digits + 9, file.size());
  const std::string hex = file.substr(digits, 8);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  EXPECT_EQ(file[digits + 8], '\0');
  EXPECT_NE(hex, "00000000") << "the build stamps the real value";

  // The CRC is taken over the file with its own digits replaced by '0', which is the only way a
  // value stored inside the file can describe that file.
  std::string zeroed = file;
  zeroed.replace(digits, 8, "00000000");
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(zeroed.data()), static_cast<uInt>(zeroed.size()));
  EXPECT_EQ(std::strtoul(hex.c_str(), nullptr, 16), crc);
}

TEST_F(ZorvexMath, TheProgramsExpectedDigestIsThisFilesMd5) {
  char expected[kDigestTextSize], actual[kDigestTextSize], whole[kDigestTextSize];
  // 0 means the file matches the program's expected digest.
  EXPECT_EQ(CheckFileInternalCRC32(ZORVEX_MATH_PATH, expected, actual, whole), 0);
  EXPECT_STREQ(actual, ExpectedDigest);
  EXPECT_STREQ(whole, ExpectedDigest);
}

// ---- zorvexMath_povCheckValueAbs ------------------------------------------------

TEST_F(ZorvexMath, CheckValueAbsTable) {
  struct Case {
    double value, stdvalue, stddelta;
    long result;
    // Infinite values are compared exactly, because EXPECT_NEAR on two infinities subtracts them
    // into NaN.
    double delta;  // NaN: expect NaN
  } cases[] = {
      {1.0, 1.0, 0.0, 0, 0.0},
      {1.5, 1.0, 0.5, 0, 0.5},                    // deviation equal to the tolerance
      {1.5000001, 1.0, 0.5, 0, 0.5},              // beyond the seventh digit
      {1.500001, 1.0, 0.5, 1, 0.500001},
      {1.23456789, 1.23456811, 0.0, 0, 0.0},      // equal to seven digits
      {1.5, 1.0, 0.4999999996, 0, 0.5},           // over by less than a relative 1e-9
      {1.5, 1.0, 0.499999999, 1, 0.5},            // over by more
      {-2.0, 2.0, 4.0, 0, 4.0},
      {10.1, 10.0, 0.1, 0, 0.1},
      {2.0, 1.0, -1.0, 1, 1.0},                   // a negative tolerance passes nothing
      {kNaN, 1.0, 1.0, 1, kNaN},
      {1.0, kNaN, 1.0, 1, kNaN},
      {1.0, 1.0, kNaN, 1, 0.0},
      {kInf, 1.0, 1e300, 1, kInf},
      {1.0, 1.0, kInf, 0, 0.0},
  };
  for (const Case &c : cases) {
    // The -7 preset shows whether the function wrote delta at all.
    double delta = -7;
    EXPECT_EQ(checkAbs_(c.value, c.stdvalue, c.stddelta, &delta), c.result)
        << c.value << " " << c.stdvalue << " " << c.stddelta;
    if (std::isnan(c.delta))
      EXPECT_TRUE(std::isnan(delta));
    else if (std::isinf(c.delta))
      EXPECT_EQ(delta, c.delta);
    else
      EXPECT_NEAR(delta, c.delta, 1e-12) << c.value << " " << c.stdvalue;
    // A null delta pointer must give the same result.
    EXPECT_EQ(checkAbs_(c.value, c.stdvalue, c.stddelta, nullptr), c.result);
  }
}

// ---- zorvexMath_povCheckValueProc -----------------------------------------------

struct ProcCase {
  double prcrange, stdval, val, stdprc;
  long result;
  const char *stdstr, *prcstr;
};

// Lets gtest print a failing table row as readable numbers instead of raw bytes.
void PrintTo(const ProcCase &c, std::ostream *os) {
  *os << "range " << c.prcrange << " std " << c.stdval << " val " << c.val << " tol " << c.stdprc;
}

// Each row gives the range, the reference value, the measured value, the tolerance, the expected
// result, and both texts exactly as written into the buffers. The width and digits of each text
// follow the scale of the tolerance, as the group comments mark.
const ProcCase kProcCases[] = {
    // the examples of the method
    {100, 0, 0.3, 0.5, 0, "  0.50", "   0.30"},
    {100, 0, 0.51, 0.5, 1, "  0.50", "   0.51"},
    {100, 0, 0.50, 0.5, 0, "  0.50", "   0.50"},         // equal to the tolerance
    {100, 0, -0.4, 1.5, 0, "   1.5", "  -0.4"},
    {100, 0, 1.6, 1.5, 1, "   1.5", "    1.6"},
    {100, 0, 9.0, 9.99, 0, "  10.0", "    9.0"},
    {100, 0, 250, 1, 1, "   1.0", ">100.0"},
    {100, 0, -250, 1, 1, "   1.0", "> -100.0"},
    {100, 0, 0.001, 0.5, 0, "  0.50", "   0.01"},         // too small to count: one unit
    {100, 0, 0, 0, 0, "   0.0", "    0.0"},               // zero tolerance: exact match only
    {100, 0, 0.001, 0, 1, "   0.0", "    0.1"},
    {100, 0, 0, -0.5, 0, "  0.00", "   0.00"},            // negative tolerance reads as 0
    {100, 0, 0.01, -0.5, 1, "  0.00", "   0.01"},
    // each scale of the tolerance text, with deviations of both signs
    {100, 0, 30, 50, 0, "    50", "     30"},             // s = 0
    {100, 0, -30, 50, 0, "    50", "   -30"},
    {100, 0, 2.5, 5, 0, "   5.0", "    2.5"},             // s = -1
    {100, 0, -2.5, 5, 0, "   5.0", "  -2.5"},
    {100, 0, -0.5, 5, 0, "   5.0", "  -0.5"},
    {100, 0, 0.02, 0.05, 0, " 0.050", "  0.020"},          // s = -3
    {100, 0, -0.02, 0.05, 0, " 0.050", " -0.020"},
    {100, 0, 0.003, 0.005, 0, "0.0050", " 0.0030"},        // s = -4
    {100, 0, -0.003, 0.005, 0, "0.0050", "-0.0030"},
    {100, 0, 0.0004, 0.0005, 0, "0.00050", " 0.00040"},    // s = -5
    {100, 0, -0.0004, 0.0005, 0, "0.00050", "-0.00040"},
    {100, 0, 0.00003, 0.00005, 0, "5.0e-05", "3.0e-05"},   // s = -6: exponent forms
    {100, 0, -0.00003, 0.00005, 0, "5.0e-05", "-3.0e-05"},
    {100, 0, 100, 500, 0, "5.0e+02", ">100.0"},            // s = 1
    // large deviations keep two digits while the scale rises
    {100, 0, 1.234, 0.5, 1, "  0.50", "    1.2"},
    {100, 0, 12.34, 0.5, 1, "  0.50", "     12"},
    {100, 0, -1.234, 0.5, 1, "  0.50", "  -1.2"},
    // 9.95 .. 9.99 units of the tolerance's scale round up to the next scale
    {100, 0, 1.0, 0.999, 0, "   1.0", "    1.0"},
    {100, 0, 1.01, 0.999, 1, "   1.0", "    1.0"},
    {100, 0, 0.1, 0.0999, 0, "  0.10", "   0.10"},
    {100, 0, 0.01, 0.00999, 0, " 0.010", "  0.010"},
    {100, 0, 0.001, 0.000999, 0, "0.0010", " 0.0010"},
    {100, 0, 99, 99.9, 0, "   100", "     99"},
    // counts just below 2^31 are reduced without overflowing
    {100, 0, 2147483646, 10, 1, "    10", ">100.0"},
    {100, 0, 2147483643, 10, 1, "    10", ">100.0"},
    {100, 0, -2147483647, 10, 1, "    10", "> -100.0"},
    {100, 0, 2147483642, 10, 1, "    10", ">100.0"},
    {100, 0, 2147483648.0, 10, 1, "    10", ">100.0"},      // 2^31 and more: overflow
    // range and reference other than 100 and 0
    {10, 5, 5.05, 1, 0, "   1.0", "    0.5"},
    {10, 5, 4.85, 1, 1, "   1.0", "  -1.5"},
    // zero range
    {0, 1, 2, 1, 1, "   1.0", ">100.0"},
    {0, 2, 1, 1, 1, "   1.0", "> -100.0"},
    {0, 1, 1, 0.5, 0, "  0.50", "   0.00"},
    // values that are not numbers are never within tolerance
    {100, 0, kNaN, 0.5, 1, "  0.50", ">100.0"},
    {100, kNaN, 0.3, 0.5, 1, "  0.50", ">100.0"},
    {kNaN, 0, 0.3, 0.5, 1, "  0.50", ">100.0"},
    {100, 0, kInf, 0.5, 1, "  0.50", ">100.0"},
    // tolerances that are not numbers
    {100, 0, 0.3, kNaN, 1, "nan", "3.0e-01"},
    {100, 0, -0.3, kInf, 1, "inf", "-3.0e-01"},
    {100, 0, 0.3, -kInf, 1, "-inf", "3.0e-01"},
};

class CheckValueProc : public ZorvexMath, public ::testing::WithParamInterface<ProcCase> {};

TEST_P(CheckValueProc, ResultAndTexts) {
  const ProcCase &c = GetParam();
  char stdstr[32], prcstr[32];
  // Filling both buffers with 'X' makes a missing or misplaced terminator show up as a text
  // mismatch.
  std::memset(stdstr, 'X', sizeof stdstr);
  std::memset(prcstr, 'X', sizeof prcstr);
  EXPECT_EQ(checkProc_(c.prcrange, c.stdval, c.val, c.stdprc, stdstr, prcstr), c.result);
  EXPECT_STREQ(stdstr, c.stdstr);
  EXPECT_STREQ(prcstr, c.prcstr);
  // Null text buffers must be accepted and must not change the result.
  EXPECT_EQ(checkProc_(c.prcrange, c.stdval, c.val, c.stdprc, nullptr, nullptr), c.result);
}

// One test is generated for each row of kProcCases.
INSTANTIATE_TEST_SUITE_P(Table, CheckValueProc, ::testing::ValuesIn(kProcCases));

// ---- zorvexMath_translateKDN ---------------------------------------------------

TEST_F(ZorvexMath, TranslateKdnMultipliesLeftToRight) {
  struct Case {
    // mul is expected to be K1*K2*K3, and mulM that value times K4.
    double k1, k2, k3, k4, mul, mulM;
  } cases[] = {
      {2, 3, 4, 5, 24, 120},
      {1, 1, 1, 1, 1, 1},
      {0.5, -2, 3, 0, -3, -0.0},
      {1e308, 10, 1e-308, 1, kInf, kInf},   // K1*K2 overflows before K3 is applied
      {1e-308, 1e-308, 1e308, 1e308, 0, 0},
  };
  for (const Case &c : cases) {
    // The -1 presets show whether both outputs were written.
    double mul = -1, mulM = -1;
    translate_(c.k1, c.k2, c.k3, c.k4, &mul, &mulM);
    EXPECT_EQ(mul, c.mul) << c.k1 << " " << c.k2 << " " << c.k3 << " " << c.k4;
    EXPECT_EQ(mulM, c.mulM) << c.k1 << " " << c.k2 << " " << c.k3 << " " << c.k4;
  }
}

TEST_F(ZorvexMath, TranslateKdnSkipsNullAddresses) {
  double m = 0;
  translate_(2, 3, 4, 5, nullptr, &m);
  EXPECT_EQ(m, 120);
  translate_(2, 3, 4, 5, &m, nullptr);
  EXPECT_EQ(m, 24);
  // With both addresses null the call must simply return.
  translate_(2, 3, 4, 5, nullptr, nullptr);
}

}  // namespace
