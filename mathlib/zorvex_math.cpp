// zorvex_math: tolerance checks of measured values against reference values
// and the product of correction coefficients. No state; every call works on
// its arguments and its own scratch texts.
#include "mathlib/zorvex_math.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Description of the exports for outside callers: three lines, each ended by
// a line feed, the whole ended by a zero byte.
__attribute__((used, section("CVIDLLPROTOTYPES"))) static const char CVIDLLEXPORTS[] =
    "long __stdcall zorvexMath_povCheckValueAbs(const double value, const double stdvalue, "
    "const double stddelta, double *delta);\n"
    "long __stdcall zorvexMath_povCheckValueProc(const double prcrange, const double stdval, "
    "const double val, const double stdprc, char *stdstr, char *prcstr);\n"
    "void __stdcall zorvexMath_translateKDN(double K1, double K2, double K3, double K4, "
    "double *mulCoef, double *mulCoefM);\n";

// Built-in CRC text for outside checkers: the marker "ВстроенныйCRC32=" in
// Windows-1251, then the CRC-32 of this file (computed with these eight
// digits as '0'), written in by the build, and a zero byte.
__attribute__((used)) static const char BuiltInCrc[] =
    "\xC2\xF1\xF2\xF0\xEE\xE5\xED\xED\xFB\xE9"
    "CRC32=00000000";

// Everything is hidden (-fvisibility=hidden) except the three exports.
#define ZORVEX_MATH_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int kScratch = 64;
constexpr int kTextSize = 32;

// The number to seven significant digits, as its "%.6e" text reads back.
double SevenDigits(double x) {
  char text[kScratch];
  std::snprintf(text, sizeof text, "%.6e", x);
  double y = x;
  std::sscanf(text, "%lf", &y);
  return y;
}

// Tolerance of the percentage check, rounded to two significant digits:
// it reads digits x 10^scale.
struct Tolerance {
  int digits;
  int scale;
};

Tolerance RoundTolerance(double stdprc) {
  char text[kScratch];
  std::snprintf(text, sizeof text, "%.2e", stdprc);
  int exponent = 0;
  for (int i = static_cast<int>(std::strlen(text)) - 1; i >= 0; --i) {
    if (text[i] == 'e') {
      exponent = std::atoi(text + i + 1);
      break;
    }
  }
  text[1] = text[0];  // "1.25e+00" -> "11.25e+00": three mantissa digits at text + 1
  const int mantissa = std::atoi(text + 1);
  return {(mantissa + 5) / 10, exponent - 1};
}

void FormatTolerance(char *out, Tolerance t, double stdprc) {
  // Rounding 9.95 .. 9.99 up gives 100 units, one digit more than the
  // two-digit forms can show; one unit of the next scale reads the same.
  if (t.digits >= 100 && t.scale >= -5 && t.scale <= -2) t = {t.digits / 10, t.scale + 1};
  const int hi = t.digits / 10, lo = t.digits % 10;
  switch (t.scale) {
    case 0: std::snprintf(out, kTextSize, "%6d", t.digits); break;
    case -1: std::snprintf(out, kTextSize, "%4d.%d", hi, lo); break;
    case -2: std::snprintf(out, kTextSize, "  0.%d%d", hi, lo); break;
    case -3: std::snprintf(out, kTextSize, " 0.0%d%d", hi, lo); break;
    case -4: std::snprintf(out, kTextSize, "0.00%d%d", hi, lo); break;
    case -5: std::snprintf(out, kTextSize, "0.000%d%d", hi, lo); break;
    default: std::snprintf(out, kTextSize, "%3.1e", stdprc); break;
  }
}

void FormatDeviation(char *out, bool negative, int v, int scale, double q) {
  const int hi = v / 10, lo = v % 10;
  if (scale >= 1) {
    std::snprintf(out, kTextSize, negative ? "> -100.0" : ">100.0");
    return;
  }
  if (scale < -5) {
    std::snprintf(out, kTextSize, "%3.1e", negative ? -q : q);
    return;
  }
  if (!negative) {
    switch (scale) {
      case 0: std::snprintf(out, kTextSize, " %6d", v); break;
      case -1: std::snprintf(out, kTextSize, " %4d.%d", hi, lo); break;
      case -2: std::snprintf(out, kTextSize, "   0.%d%d", hi, lo); break;
      case -3: std::snprintf(out, kTextSize, "  0.0%d%d", hi, lo); break;
      case -4: std::snprintf(out, kTextSize, " 0.00%d%d", hi, lo); break;
      default: std::snprintf(out, kTextSize, " 0.000%d%d", hi, lo); break;
    }
    return;
  }
  switch (scale) {
    case 0: std::snprintf(out, kTextSize, "%6d", -v); break;
    case -1:
      // Below one whole unit "%4d" of -v/10 would lose the sign.
      if (v < 10)
        std::snprintf(out, kTextSize, "%6.1f", -v / 10.0);
      else
        std::snprintf(out, kTextSize, "%4d.%d", -hi, lo);
      break;
    case -2: std::snprintf(out, kTextSize, "  -0.%d%d", hi, lo); break;
    case -3: std::snprintf(out, kTextSize, " -0.0%d%d", hi, lo); break;
    case -4: std::snprintf(out, kTextSize, "-0.00%d%d", hi, lo); break;
    default: std::snprintf(out, kTextSize, "-0.000%d%d", hi, lo); break;
  }
}

}  // namespace

extern "C" {

ZORVEX_MATH_EXPORT long zorvexMath_povCheckValueAbs(const double value, const double stdvalue,
                                                    const double stddelta, double *delta) {
  const double d = std::fabs(SevenDigits(value) - SevenDigits(stdvalue));
  // A comparison with a NaN is false, so such a value is outside.
  const long result = stddelta * 1.000000001 >= d ? 0 : 1;
  if (delta) *delta = d;
  return result;
}

ZORVEX_MATH_EXPORT long zorvexMath_povCheckValueProc(const double prcrange, const double stdval,
                                                     const double val, const double stdprc,
                                                     char *stdstr, char *prcstr) {
  char stdScratch[kTextSize], prcScratch[kTextSize];
  if (stdstr == nullptr) stdstr = stdScratch;
  if (prcstr == nullptr) prcstr = prcScratch;

  double q = 100.0 * (val - stdval) / prcrange;
  const bool negative = q < 0;
  if (negative) q = -q;

  // A tolerance that is not a number cannot be rounded or passed.
  if (!std::isfinite(stdprc)) {
    std::snprintf(stdstr, kTextSize, "%3.1e", stdprc);
    std::snprintf(prcstr, kTextSize, "%3.1e", negative ? -q : q);
    return 1;
  }

  const Tolerance tol = RoundTolerance(stdprc);
  FormatTolerance(stdstr, tol, stdprc);

  int scale = tol.scale;
  const double p = q * std::pow(10.0, -scale) + 0.5;
  // The count is reduced in 64 bits: (v + 5) overflows an int for counts
  // just below 2^31, which the test above still lets through.
  int64_t v;
  long result;
  // An unknown deviation (a value that is not a number) counts as too large,
  // like an overflowing one; equal values with a zero range still count 0.
  if (p >= 2147483648.0 || (std::isnan(p) && !(val == stdval))) {
    scale = 1;
    v = 9999999;
    result = 1;
  } else {
    v = std::isnan(p) ? 0 : static_cast<int64_t>(p);
    if (v == 0 && val != stdval) v = 1;
    result = v > tol.digits + 1e-21 ? 1 : 0;
    while (v >= 100) {
      v = (v + 5) / 10;
      ++scale;
    }
  }
  FormatDeviation(prcstr, negative, static_cast<int>(v), scale, q);
  return result;
}

ZORVEX_MATH_EXPORT void zorvexMath_translateKDN(double K1, double K2, double K3, double K4,
                                                double *mulCoef, double *mulCoefM) {
  const double k123 = K1 * K2 * K3;
  if (mulCoef) *mulCoef = k123;
  if (mulCoefM) *mulCoefM = k123 * K4;
}

}  // extern "C"
