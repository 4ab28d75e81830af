// The desktop's query and opener when the system calls that set up their
// child fail. The program is linked with the calls wrapped (-Wl,--wrap), so
// that a test can make one of them fail; every other call goes through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "platform/sys/desktop_open.h"
#include "tests/sys/fake_desktop.h"

namespace {

enum class Fault { None, GetFlags, SetFlags, ActionsInit, ActionsDup, ActionsOpen, Attributes, WriteEndClose };

Fault failing = Fault::None;
int spawns = 0;             // children started
pid_t spawned = -1;         // the last of them
int actionsSetUp = 0;       // file actions initialised
int actionsDestroyed = 0;
int pipeWriteEnd = -1;      // the write end of the last pipe made

void ResetCounts() {
  spawns = 0;
  spawned = -1;
  actionsSetUp = 0;
  actionsDestroyed = 0;
  pipeWriteEnd = -1;
}

}  // namespace

extern "C" {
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

int __wrap_fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void *argument = va_arg(rest, void *);
  va_end(rest);
  if ((command == F_GETFL && failing == Fault::GetFlags) || (command == F_SETFL && failing == Fault::SetFlags)) {
    errno = EINVAL;
    return -1;
  }
  return __real_fcntl(fd, command, argument);
}

int __wrap_pipe2(int ends[2], int flags) {
  const int made = __real_pipe2(ends, flags);
  if (made == 0) pipeWriteEnd = ends[1];
  return made;
}

// As on Linux, the descriptor is gone even when close reports a failure.
int __wrap_close(int fd) {
  const int closed = __real_close(fd);
  if (failing == Fault::WriteEndClose && fd == pipeWriteEnd) {
    errno = EIO;
    return -1;
  }
  return closed;
}

int __wrap_posix_spawn_file_actions_init(posix_spawn_file_actions_t *actions) {
  if (failing == Fault::ActionsInit) {
    std::memset(actions, 0, sizeof *actions);
    return ENOMEM;
  }
  const int done = __real_posix_spawn_file_actions_init(actions);
  if (done == 0) ++actionsSetUp;
  return done;
}

int __wrap_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *actions, int fd, int to) {
  if (failing == Fault::ActionsDup) return ENOMEM;
  return __real_posix_spawn_file_actions_adddup2(actions, fd, to);
}

int __wrap_posix_spawn_file_actions_addopen(posix_spawn_file_actions_t *actions, int fd, const char *path,
                                            int flags, mode_t mode) {
  if (failing == Fault::ActionsOpen) return ENOMEM;
  return __real_posix_spawn_file_actions_addopen(actions, fd, path, flags, mode);
}

int __wrap_posix_spawn_file_actions_destroy(posix_spawn_file_actions_t *actions) {
  ++actionsDestroyed;
  return __real_posix_spawn_file_actions_destroy(actions);
}

int __wrap_posix_spawnattr_setflags(posix_spawnattr_t *attributes, short flags) {
  if (failing == Fault::Attributes) return EINVAL;
  return __real_posix_spawnattr_setflags(attributes, flags);
}

int __wrap_posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                        const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]) {
  const int started = __real_posix_spawnp(pid, file, actions, attributes, argv, envp);
  if (started == 0) {
    ++spawns;
    spawned = *pid;
  }
  return started;
}
}

namespace {

long OpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

HtmlDefault AnswerOf(HtmlDefaultQuery &query) {
  for (int i = 0; i < 2000; ++i) {
    const HtmlDefault answer = query.Poll();
    if (answer != HtmlDefault::Asking) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return HtmlDefault::Asking;
}

// A query whose child cannot be set up is not started, or is killed and
// reaped at once: its answer is Unknown on the first look (the opener
// decides), and it leaves no descriptor open. Above all, a read end that
// could not be made non-blocking is never read, as the read would hold up
// the interface thread. File actions are destroyed exactly when they were
// set up.
TEST(HtmlDefaultQuery, AChildThatCannotBeSetUpGivesUnknownAtOnce) {
  struct Case {
    const char *what;
    Fault fault;
    bool started;
  };
  const Case cases[] = {
      {"nothing fails", Fault::None, true},
      {"the flags of the read end cannot be read", Fault::GetFlags, false},
      {"the read end cannot be made non-blocking", Fault::SetFlags, false},
      {"the file actions cannot be set up", Fault::ActionsInit, false},
      {"the output cannot be redirected", Fault::ActionsDup, false},
      {"the errors cannot be dropped", Fault::ActionsOpen, false},
      {"the spawn attributes cannot be set up", Fault::Attributes, false},
      {"the program's write end may still be open", Fault::WriteEndClose, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeDesktop desktop;
    desktop.Script("xdg-mime", "echo $$ >> queries; echo viewer.desktop");
    desktop.File("home/applications/viewer.desktop");
    const long descriptors = OpenDescriptors();
    ResetCounts();
    HtmlDefault first = HtmlDefault::Asking;
    HtmlDefault answer = HtmlDefault::Asking;
    {
      failing = c.fault;
      HtmlDefaultQuery query(std::chrono::seconds(10));
      failing = Fault::None;
      first = query.Poll();
      answer = AnswerOf(query);
    }
    EXPECT_EQ(spawns, c.started ? 1 : 0);
    if (c.fault == Fault::None) {
      EXPECT_EQ(answer, HtmlDefault::Present) << "the fake desktop answers";
      EXPECT_EQ(desktop.Lines("queries").size(), 1u);
    } else {
      EXPECT_EQ(first, HtmlDefault::Unknown);
      if (!c.started) {
        EXPECT_TRUE(desktop.Lines("queries").empty()) << "no query ran";
      }
    }
    if (spawned > 0) {
      EXPECT_TRUE(ProcessGone(spawned)) << "the query is reaped";
    }
    EXPECT_EQ(actionsDestroyed, actionsSetUp);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "no descriptor left open";
  }
}

// An opener whose spawn attributes cannot be set up is not started: it would
// inherit the file-size signal ignored.
TEST(StartDesktopOpener, IsNotStartedWithoutItsSpawnAttributes) {
  for (Fault fault : {Fault::None, Fault::Attributes}) {
    const bool works = fault == Fault::None;
    SCOPED_TRACE(works ? "attributes set up" : "attributes not set up");
    FakeDesktop desktop;
    desktop.Script("xdg-open", "echo $$ >> openers");
    ResetCounts();
    failing = fault;
    const pid_t opener = StartDesktopOpener("/nowhere/guide.html");
    failing = Fault::None;
    EXPECT_EQ(opener >= 0, works);
    EXPECT_EQ(spawns, works ? 1 : 0);
    if (opener < 0) continue;
    OpenerState state = OpenerState::Running;
    for (int i = 0; i < 2000 && state == OpenerState::Running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      state = PollDesktopOpener(opener);
    }
    EXPECT_EQ(state, OpenerState::Done);
    EXPECT_TRUE(ProcessGone(opener)) << "the opener is reaped";
  }
}

}  // namespace
