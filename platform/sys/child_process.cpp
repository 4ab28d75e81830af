#include "platform/sys/child_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

ChildSpawnAttributes::ChildSpawnAttributes() {
  initialised_ = posix_spawnattr_init(&attributes_) == 0;
  if (!initialised_) return;
  sigset_t defaults;
  ok_ = sigemptyset(&defaults) == 0 && sigaddset(&defaults, SIGXFSZ) == 0 &&
        posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF) == 0;
}

ChildSpawnAttributes::~ChildSpawnAttributes() {
  if (initialised_) posix_spawnattr_destroy(&attributes_);
}

std::optional<int> ReapChild(pid_t pid, const std::function<void()> &forget) {
  siginfo_t ended{};
  int waited;
  while ((waited = waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
  }
  forget();
  if (waited != 0) return std::nullopt;
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped != pid) return std::nullopt;
  return status;
}
