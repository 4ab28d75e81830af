// The system calls that set up a child process, wrapped at link time
// (-Wl,--wrap, see the library sys_spawn_faults) so that a test can make one
// of them fail; every other call goes through. The counts tell what was
// done. The state is atomic: the plan helper starts its children on a
// thread of its own.
#pragma once

#include <sys/types.h>

#include <atomic>

enum class SpawnFault { None, GetFlags, SetFlags, ActionsInit, ActionsDup, ActionsOpen, Attributes, WriteEndClose };

namespace spawn_faults {
inline std::atomic<SpawnFault> failing{SpawnFault::None};
inline std::atomic<int> spawns{0};             // children started
inline std::atomic<pid_t> spawned{-1};         // the last of them
inline std::atomic<int> actionsSetUp{0};       // file actions initialised
inline std::atomic<int> actionsDestroyed{0};
inline std::atomic<int> pipeWriteEnd{-1};      // the write end of the last pipe made

inline void ResetCounts() {
  spawns = 0;
  spawned = -1;
  actionsSetUp = 0;
  actionsDestroyed = 0;
  pipeWriteEnd = -1;
}
}  // namespace spawn_faults
