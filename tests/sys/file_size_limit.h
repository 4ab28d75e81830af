// Holds the process to a largest file size for the scope, as a quota or a full
// disk would stop a save: writes past the limit fail with EFBIG. The limit is
// restored at the end of the scope.
//
// The helper leaves SIGXFSZ alone: the program ignores it at start-up
// (IgnoreFileSizeSignal), and a test must show that it does. So the limit is
// set only in a process that ignores the signal; elsewhere a write past it
// would end the test run, and set() says false instead.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    if (!SignalIgnored()) return;
    rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &old_limit_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  // True when the limit holds (the process ignores SIGXFSZ and took the limit).
  bool set() const { return set_; }

  static bool SignalIgnored() {
    struct sigaction current {};
    return sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
  }

 private:
  rlimit old_limit_{};
  bool set_ = false;
};
