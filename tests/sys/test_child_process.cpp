#include "platform/sys/child_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/sys/files.h"

extern char **environ;

namespace {

// The exit status of `sh -c script` started with the given attributes.
int RunShell(const char *script, const posix_spawnattr_t *attributes) {
  const char *const argv[] = {"sh", "-c", script, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "sh", nullptr, attributes, const_cast<char *const *>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The shell prints its ignored signals as a hexadecimal mask; SIGXFSZ is bit 25.
constexpr char kExitOneWhenXfszIgnored[] =
    "mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status); "
    "[ $(( 0x$mask >> 24 & 1 )) -eq 0 ] || exit 1";

// The program ignores the signal; a plain spawn passes that on, ours does not.
TEST(ChildSpawnAttributes, ChildStartsWithTheFileSizeSignalAtItsDefault) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &before), 0);
  IgnoreFileSizeSignal();
  ChildSpawnAttributes attributes;
  EXPECT_EQ(RunShell(kExitOneWhenXfszIgnored, nullptr), 1) << "the ignored signal is inherited without them";
  EXPECT_EQ(RunShell(kExitOneWhenXfszIgnored, attributes.get()), 0);
  sigaction(SIGXFSZ, &before, nullptr);
}

}  // namespace
