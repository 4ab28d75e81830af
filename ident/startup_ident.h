// Start-up identification of the verification library.
#pragma once

// The file name of the verification library that the programs look for.
inline constexpr const char kVerificationLibraryName[] = "libzorvex_math.so";

// Looks for the verification library in the current working directory, the
// program's directory and along PATH, compares its MD5 digest with the
// expected digest, warns the operator (a modal message box) when the file is
// missing or its digest differs, and writes its identification line into
// ABOUT_CERT_MSG of the versions dialog `aboutPanel` when it was found.
// Returns the comparison: -1 not found (or empty), 0 as expected, 1 differs.
// Start-up goes on whatever the result.
int IdentifyVerificationLibrary(int aboutPanel);
