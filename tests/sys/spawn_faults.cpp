// The wrapped system calls of spawn_faults.h: each fails while its fault is
// chosen and otherwise calls the real one, counting what was done.
#include "tests/sys/spawn_faults.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

using namespace spawn_faults;

namespace {

// Counts a child that was started.
int Counted(int started, const pid_t *pid) {
  // posix_spawn and posix_spawnp return 0 on success and an error number otherwise, and only a
  // success fills *pid. So spawns and spawned change only then, and spawned always holds the
  // latest child.
  if (started == 0) {
    ++spawns;
    spawned = *pid;
  }
  return started;
}

}  // namespace

extern "C" {
// Each __real_ name reaches the library's own function when the program is linked with --wrap for
// that call; the __wrap_ versions below take its place for every caller.
int __real_fcntl(int fd, int command, ...);
int __real_pipe2(int ends[2], int flags);
int __real_close(int fd);
int __real_posix_spawn_file_actions_init(posix_spawn_file_actions_t *actions);
int __real_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *actions, int fd, int to);
int __real_posix_spawn_file_actions_addopen(posix_spawn_file_actions_t *actions, int fd, const char *path,
                                            int flags, mode_t mode);
int __real_posix_spawn_file_actions_destroy(posix_spawn_file_actions_t *actions);
int __real_posix_spawnattr_setflags(posix_spawnattr_t *attributes, short flags);
int __real_posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                        const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]);
int __real_posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]);

int __wrap_fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  // The third argument is read as a pointer whatever the command, and handed on unchanged.
  void *argument = va_arg(rest, void *);
  va_end(rest);
  // Only these two commands can fail, each only while its own fault is chosen; every other command
  // goes straight to the real fcntl.
  if ((command == F_GETFL && failing == SpawnFault::GetFlags) ||
      (command == F_SETFL && failing == SpawnFault::SetFlags)) {
    errno = EINVAL;
    return -1;
  }
  return __real_fcntl(fd, command, argument);
}

int __wrap_pipe2(int ends[2], int flags) {
  const int made = __real_pipe2(ends, flags);
  // Only a pipe that was made records its write end, and each new one replaces the last, so the
  // WriteEndClose fault targets the newest pipe.
  if (made == 0) pipeWriteEnd = ends[1];
  return made;
}

// As on Linux, the descriptor is gone even when close reports a failure.
int __wrap_close(int fd) {
  const int closed = __real_close(fd);
  // The check is on the number alone, so any close of that number fails while the fault is chosen.
  if (failing == SpawnFault::WriteEndClose && fd == pipeWriteEnd) {
    errno = EIO;
    return -1;
  }
  return closed;
}

int __wrap_posix_spawn_file_actions_init(posix_spawn_file_actions_t *actions) {
  if (failing == SpawnFault::ActionsInit) {
    // A failed init leaves the object zeroed and does not count it, while actionsDestroyed counts
    // every destroy. A test can then compare the two counts.
    std::memset(actions, 0, sizeof *actions);
    return ENOMEM;
  }
  const int done = __real_posix_spawn_file_actions_init(actions);
  if (done == 0) ++actionsSetUp;
  return done;
}

int __wrap_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *actions, int fd, int to) {
  // Like the real calls, these report failure by return value and leave errno alone.
  if (failing == SpawnFault::ActionsDup) return ENOMEM;
  return __real_posix_spawn_file_actions_adddup2(actions, fd, to);
}

int __wrap_posix_spawn_file_actions_addopen(posix_spawn_file_actions_t *actions, int fd, const char *path,
                                            int flags, mode_t mode) {
  if (failing == SpawnFault::ActionsOpen) return ENOMEM;
  return __real_posix_spawn_file_actions_addopen(actions, fd, path, flags, mode);
}

int __wrap_posix_spawn_file_actions_destroy(posix_spawn_file_actions_t *actions) {
  ++actionsDestroyed;
  return __real_posix_spawn_file_actions_destroy(actions);
}

int __wrap_posix_spawnattr_setflags(posix_spawnattr_t *attributes, short flags) {
  if (failing == SpawnFault::Attributes) return EINVAL;
  return __real_posix_spawnattr_setflags(attributes, flags);
}

int __wrap_posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                        const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]) {
  // Both spawn calls feed the same counters.
  return Counted(__real_posix_spawnp(pid, file, actions, attributes, argv, envp), pid);
}

int __wrap_posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]) {
  return Counted(__real_posix_spawn(pid, path, actions, attributes, argv, envp), pid);
}
}
