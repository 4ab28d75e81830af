#include "platform/sys/child_process.h"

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
