// Verification calculations of the zorvex_math library.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 0 when |value - stdvalue| (both to seven significant digits) is within
// stddelta, else 1; the deviation goes to *delta when delta is not null.
long zorvexMath_povCheckValueAbs(const double value, const double stdvalue, const double stddelta,
                                 double *delta);

// 0 when the deviation of val from stdval, in percent of prcrange, is within
// stdprc percent, at the tolerance's two-digit resolution; else 1. The
// tolerance and the deviation are written as fixed-width texts into stdstr and
// prcstr (32 characters each, either may be null).
long zorvexMath_povCheckValueProc(const double prcrange, const double stdval, const double val,
                                  const double stdprc, char *stdstr, char *prcstr);

// *mulCoef = K1*K2*K3 and *mulCoefM = K1*K2*K3*K4; a null address is skipped.
void zorvexMath_translateKDN(double K1, double K2, double K3, double K4, double *mulCoef,
                             double *mulCoefM);

#ifdef __cplusplus
}
#endif
