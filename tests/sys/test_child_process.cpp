#include "platform/sys/child_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>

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

// Starts `sh -c script`; -1 when it cannot be started.
pid_t StartShell(const char *script) {
  const char *const argv[] = {"sh", "-c", script, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) return -1;
  return pid;
}

// True while `pid` is an ended child of this process not yet reaped: its id
// is still its own, so a signal to it reaches no other process.
bool EndedButNotReaped(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The id is let go of while the ended child still holds it, and the child is
// reaped once: its status comes back, and it is not there to be waited for again.
TEST(ReapChild, LetsGoOfTheIdBeforeTheChildIsReaped) {
  struct Case {
    const char *script;
    bool exited;
    int code;
  };
  for (const Case &c : {Case{"exit 3", true, 3}, Case{"kill -s TERM $$", false, SIGTERM}}) {
    SCOPED_TRACE(c.script);
    const pid_t pid = StartShell(c.script);
    ASSERT_GT(pid, 0);
    std::vector<bool> heldWhenForgotten;
    const std::optional<int> status = ReapChild(pid, [&] { heldWhenForgotten.push_back(EndedButNotReaped(pid)); });
    EXPECT_EQ(heldWhenForgotten, std::vector<bool>{true});
    ASSERT_TRUE(status.has_value());
    if (c.exited) {
      ASSERT_TRUE(WIFEXITED(*status));
      EXPECT_EQ(WEXITSTATUS(*status), c.code);
    } else {
      ASSERT_TRUE(WIFSIGNALED(*status));
      EXPECT_EQ(WTERMSIG(*status), c.code);
    }
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// A process that is not a child of this one cannot be waited for: no status,
// and the id is let go of all the same.
TEST(ReapChild, ANonChildGivesNoStatusAndIsForgotten) {
  int forgotten = 0;
  EXPECT_FALSE(ReapChild(getppid(), [&] { ++forgotten; }).has_value());
  EXPECT_EQ(forgotten, 1);
}

}  // namespace
