/*
 * Starts child processes through posix_spawn with their standard streams rearranged and SIGXFSZ
 * back at its default, and reaps them in two steps. StartChild adds one file action per
 * ChildStream and spawns only when every action and the signal attributes were set up. ReapChild
 * first waits with WNOWAIT so the ended child keeps its id while `forget` runs, then collects its
 * status with waitpid.
 */
#include "platform/sys/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char **environ;

ChildSpawnAttributes::ChildSpawnAttributes() {
  initialised_ = posix_spawnattr_init(&attributes_) == 0;
  if (!initialised_) return;
  sigset_t defaults;
  // Every step must succeed for ok_ to be true; initialised_ alone decides whether the destructor
  // owes a destroy call.
  ok_ = sigemptyset(&defaults) == 0 && sigaddset(&defaults, SIGXFSZ) == 0 &&
        posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF) == 0;
}

ChildSpawnAttributes::~ChildSpawnAttributes() {
  if (initialised_) posix_spawnattr_destroy(&attributes_);
}

namespace {

bool AddStream(posix_spawn_file_actions_t *actions, const ChildStream &stream) {
  return (stream.from >= 0 ? posix_spawn_file_actions_adddup2(actions, stream.from, stream.target)
                           : posix_spawn_file_actions_addopen(actions, stream.target, stream.path, stream.flags, 0)) ==
         0;
}

}  // namespace

pid_t StartChild(const char *const argv[], ProgramLookup lookup, std::initializer_list<ChildStream> streams) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool prepared = true;
  // Once one stream fails, && stops adding actions and no spawn is tried.
  for (const ChildStream &stream : streams) prepared = prepared && AddStream(&actions, stream);
  const ChildSpawnAttributes attributes;
  pid_t pid = -1;
  // Both functions share a signature, so one pointer holds either.
  const auto spawn = lookup == ProgramLookup::SearchPath ? posix_spawnp : posix_spawn;
  const bool started = prepared && attributes.ok() &&
                       spawn(&pid, argv[0], &actions, attributes.get(), const_cast<char *const *>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : -1;
}

void ClosePipeWriteEnd(int fd) { static_cast<void>(close(fd)); }

std::optional<int> ReapChild(pid_t pid, const std::function<void()> &forget) {
  siginfo_t ended{};
  int waited;
  // Only EINTR is retried.
  while ((waited = waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
  }
  forget();
  // `forget` has already run even on this failure path.
  if (waited != 0) return std::nullopt;
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // Any other result, including an error, gives no status.
  if (reaped != pid) return std::nullopt;
  return status;
}
