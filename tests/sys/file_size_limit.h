// Holds the process to a largest file size for the scope, as a quota or a full
// disk would stop a save: writes past the limit fail with EFBIG, and SIGXFSZ,
// which would otherwise end the process, is ignored. Both are restored at the
// end of the scope.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    std::signal(SIGXFSZ, old_signal_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  bool set() const { return set_; }

 private:
  rlimit old_limit_{};
  void (*old_signal_)(int) = SIG_DFL;
  bool set_ = false;
};
