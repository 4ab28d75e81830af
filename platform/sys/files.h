// File information, directories and the search path of the running system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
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

// Why a whole-file read or write failed.
enum class FileFault {
  None,
  Missing,       // no such file, or no such folder on the path
  NoPermission,  // access refused, or a read-only file system
  IsFolder,      // the path names a directory
  NotRegular,    // a device, named pipe or socket
  NoSpace,       // the disk or the user's quota is full
  TooLarge,      // beyond the largest file the process may write
  ChangedSize,   // the file grew or shrank while it was read
  NameTooLong,   // a name on the path is longer than its file system takes
  PathTooLong,   // the whole path is longer than the system takes (PATH_MAX)
  Other,         // any other failure; the errno value says which
};

struct FileResult {
  FileFault fault = FileFault::None;
  int error = 0;          // errno behind the fault, 0 when there is none
  std::int64_t size = 0;  // read: the file's size when it was opened
  bool ok() const { return fault == FileFault::None; }
};

// Reads at most maxBytes of the regular file `path` into `bytes`. The file is
// opened without blocking and refused unless it is a regular file, so a named
// pipe or a device never holds the caller up. A file whose size differs from
// what was read (it changed meanwhile) is refused as ChangedSize.
FileResult ReadRegularFile(const std::string &path, std::size_t maxBytes, std::vector<std::uint8_t> &bytes);

// Writes all of `bytes` to the descriptor, through short writes and
// interrupted ones; 0, or the errno value of the write that failed.
int WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Replaces the file `path` by `bytes` so that it holds either its old contents
// or all of the new ones: the bytes go to a temporary file in the same folder,
// unnamed until it is whole where the file system allows (else under a short
// name of its own), which is synced and then renamed over the target. On any
// failure the temporary is removed and an existing file stays as it was. The
// temporary is named relative to the folder, so any path the system takes can
// be saved, however deep. An existing target keeps its permissions; one that
// is not a regular file, or that the user may not write, is refused. A
// symbolic link is followed, so the file it names is replaced.
// In a folder the user may not write, a file he may write is written in place
// instead, as no temporary can be made beside it: the new size is reserved
// first, so that a full disk or quota fails the save while the old contents
// are whole; then the bytes are written, the file is cut to their length and
// synced. Where the file system cannot reserve, the write goes on unreserved.
// A save ended by a kill while it writes in place leaves the file damaged.
FileResult ReplaceFile(const std::string &path, std::span<const std::uint8_t> bytes);

// Makes a write past the process's file-size limit fail with EFBIG, as a full
// disk fails a write, instead of ending the process with SIGXFSZ. The programs
// call it at start-up.
void IgnoreFileSizeSignal();
