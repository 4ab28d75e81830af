// Child processes the programs start (the desktop's opener, the planner of
// transforms). The programs ignore the file-size signal from start-up on
// (IgnoreFileSizeSignal), and an ignored signal stays ignored across exec; a
// child starts with it back at its default, as it would from the desktop.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <functional>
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

// Waits for the child `pid` to end and reaps it, calling `forget` first, while
// the ended child still holds its id: whoever might signal the child (another
// thread that ends it on a stop) must let go of the id there, since once it
// is reaped the id may be another process's. The child's wait status, or none
// when it could not be waited for (then `forget` has run as well).
std::optional<int> ReapChild(pid_t pid, const std::function<void()> &forget);
