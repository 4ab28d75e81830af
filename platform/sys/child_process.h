// Child processes the programs start (the desktop's opener, the planner of
// transforms). The programs ignore the file-size signal from start-up on
// (IgnoreFileSizeSignal), and an ignored signal stays ignored across exec; a
// child starts with it back at its default, as it would from the desktop.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <optional>

// posix_spawn attributes that give the child SIGXFSZ at its default action.
// When they cannot be set up, ok() is false and the child is not to be
// started: it would inherit the ignored signal.
class ChildSpawnAttributes {
 public:
  ChildSpawnAttributes();
  ~ChildSpawnAttributes();
  ChildSpawnAttributes(const ChildSpawnAttributes &) = delete;
  ChildSpawnAttributes &operator=(const ChildSpawnAttributes &) = delete;

  bool ok() const { return ok_; }
  const posix_spawnattr_t *get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  bool initialised_ = false;
  bool ok_ = false;
};

// One standard stream of a child: a descriptor of this process duplicated
// onto it, or (when `from` is -1) the file `path` opened for it with `flags`.
struct ChildStream {
  int target;
  int from = -1;
  const char *path = nullptr;
  int flags = 0;
};

// How a child's program argv[0] is found.
enum class ProgramLookup {
  SearchPath,  // a command name, looked up along PATH
  AsGiven,     // the program's path
};

// Starts argv[0] with `streams` set up and the file-size signal at its
// default; -1 when any part of that cannot be set up or the program cannot be
// started.
pid_t StartChild(const char *const argv[], ProgramLookup lookup, std::initializer_list<ChildStream> streams);

// Closes this process's copy of the write end of a pipe that a started (or
// failed) child was given. Linux releases the descriptor whatever close
// answers, and closing it again could close another thread's new one: a
// failure leaves nothing to undo or retry, so none is reported.
void ClosePipeWriteEnd(int fd);

// Waits for the child `pid` to end and reaps it, calling `forget` first, while
// the ended child still holds its id: whoever might signal the child (another
// thread that ends it on a stop) must let go of the id there, since once it
// is reaped the id may be another process's. The child's wait status, or none
// when it could not be waited for (then `forget` has run as well).
std::optional<int> ReapChild(pid_t pid, const std::function<void()> &forget);
