// Child processes the programs start (the desktop's opener, the planner of
// transforms). The programs ignore the file-size signal from start-up on
// (IgnoreFileSizeSignal), and an ignored signal stays ignored across exec; a
// child starts with it back at its default, as it would from the desktop.
#pragma once

#include <spawn.h>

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
