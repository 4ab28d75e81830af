// Helpers shared by the identification tests.
#pragma once

#include <cstdio>
#include <random>
#include <string>

#include "ident/MorvlMD5.h"
#include "ident/md5lib.h"
#include "tests/sys/temp_dir.h"

// MD5 text of bytes, through our own md5lib.
inline std::string Md5Of(const std::string &bytes) {
  MD5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned>(bytes.size()));
  unsigned char d[16];
  MD5Final(d, &ctx);
  return DigestToHex(d);
}

// The system's md5sum of a file: the oracle for our digests.
inline std::string SystemMd5(const std::string &path) {
  const std::string cmd = "PATH=/usr/bin:/bin md5sum '" + path + "'";  // tests may change PATH
  std::FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  char line[256] = {};
  const bool ok = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return ok ? std::string(line).substr(0, 32) : "md5sum failed";
}

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

inline std::string ReadFile(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}
