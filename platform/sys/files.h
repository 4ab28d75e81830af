// File information, directories and the search path of the running system.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// 1 when `path` names an existing file that is not a directory (its size goes
// to *size when given), 0 when there is no such file, or a negative errno
// value when the path cannot be examined (a component that is not a
// directory, no search permission, a symbolic-link loop, a name too long).
int QueryFile(const std::string &path, std::int64_t *size = nullptr);

// Time of the last write of `path` as local calendar time; false when the
// file's attributes cannot be read (then *local is left unchanged).
bool FileLastWriteLocal(const std::string &path, std::tm *local);

// Names of the entries of `dir` (without "." and ".."), sorted bytewise;
// false when the directory cannot be read.
bool ListDirectory(const std::string &dir, std::vector<std::string> *names);

// The current working directory; empty when it cannot be determined.
std::string CurrentDirectory();

// The directory that holds the running program; empty when unknown.
std::string ProgramDirectory();

// The program search path as the environment gives it (PATH), or empty.
std::string SearchPathText();
