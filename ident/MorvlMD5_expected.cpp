// The digest checks bound to the program's expected digest. They live apart
// from the rest of the module so that the build tool that stamps the library
// (before that digest exists) links without it.
#include "ident/MorvlMD5.h"
#include "ident/expected_digest.h"

int CheckFileInternalCRC32(const char *path, char *expected, char *actual, char *whole) {
  return CheckFileAgainstDigest(path, ExpectedDigest, expected, actual, whole);
}

int SetupFileInternalCRC32(const char *path) { return WriteFileInternalCRC32(path, ExpectedDigest); }
