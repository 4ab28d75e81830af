// Runs a check in a forked child without root's privileges, so that tests of
// permission failures also mean something when the suite runs as root (CI).
// The child takes the unprivileged user and group 65534 when it starts as
// root; otherwise it keeps the caller's. Directories the check must reach
// need to be open to that user (OpenToEveryone).
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

inline constexpr uid_t kUnprivilegedId = 65534;

// Exit codes of the child beside the check's own 0 (passed) and 1 (failed).
inline constexpr int kCouldNotDropPrivileges = 2;

// 0 when `check` returned true in the unprivileged child, 1 when it returned
// false, kCouldNotDropPrivileges, or -1 when the child did not end normally.
inline int RunUnprivileged(const std::function<bool()> &check) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0 ||
         geteuid() == 0))
      _exit(kCouldNotDropPrivileges);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Lets every user search and read a directory the test made (mkdtemp makes 0700).
inline bool OpenToEveryone(const std::string &dir) { return chmod(dir.c_str(), 0755) == 0; }

// Makes a file or directory the unprivileged user's own, so that its
// permission bits for the owner are what binds the child. A caller that is not
// root is that user already and keeps its files.
inline bool GiveToUnprivileged(const std::string &path) {
  return geteuid() != 0 || chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
}
