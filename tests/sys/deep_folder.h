// Long paths for tests: names of a repeated pattern and folders nested as
// deep as a path length asks.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

// `part` written `times` times over.
inline std::string Repeat(const std::string &part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Makes `base` where it is missing and folders below it, one level at a time
// (no single call would take the whole path once it passes the system's limit
// for a name), until the deepest is a path of exactly `length` bytes; returns
// it, or "" when a level could not be made or `length` leaves no room below `base`.
inline std::string MakeDeepFolder(const std::string &base, std::size_t length) {
  constexpr std::size_t kLevel = 201;  // "/" and a 200-byte name
  if (length < base.size() + 2) return {};
  if (mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) return {};
  std::string folder = base;
  while (folder.size() < length) {
    std::size_t left = length - folder.size();
    // The last level needs at least "/" and one byte of its own.
    std::size_t step = left <= kLevel ? left : (left - kLevel >= 2 ? kLevel : kLevel - 1);
    folder += "/" + std::string(step - 1, 'd');
    if (mkdir(folder.c_str(), 0755) != 0) return {};
  }
  return folder;
}

// A path of exactly `length` bytes below `base`: deep folders and then `name`.
inline std::string DeepPath(const std::string &base, std::size_t length, const std::string &name) {
  const std::string folder = MakeDeepFolder(base, length - name.size() - 1);
  return folder.empty() ? folder : folder + "/" + name;
}
