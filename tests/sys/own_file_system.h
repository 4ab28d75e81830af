// Runs a check on a file system of its own, mounted in a forked child's own
// mount namespace: a small tmpfs that can be filled to the last block, or a
// file system without some call. Nothing outside the child sees the mount.
// Only root may mount it; elsewhere the caller skips its test.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

// Exit code of the child when it could not have the file system.
inline constexpr int kNoOwnFileSystem = 3;

// Mounts a file system of `type` with `options` on the folder `dir` in a
// child and runs `check` there. 0 when it returned true, 1 when false,
// kNoOwnFileSystem, or -1 when the child did not end normally.
inline int RunOnOwnFileSystem(const std::string &dir, const char *type, const char *options,
                              const std::function<bool()> &check) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Private first, so that the mount is not passed on to the parent's namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(type, dir.c_str(), type, 0, options) != 0)
      _exit(kNoOwnFileSystem);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Writes the file `path` until its file system is full; true when it ended
// because there was no more room.
inline bool FillFileSystem(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'f');
  std::size_t part = block.size();
  // Whole blocks, then smaller parts, so that not a byte is left.
  while (part > 0) {
    const ssize_t put = write(fd, block.data(), part);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != ENOSPC) break;
    if (put < 0) part /= 2;
  }
  const bool full = part == 0;
  close(fd);
  return full;
}
