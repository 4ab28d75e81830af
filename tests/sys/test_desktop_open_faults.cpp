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
#include "tests/sys/spawn_faults.h"

using namespace spawn_faults;
using Fault = SpawnFault;

namespace {

long OpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

// A query whose child cannot be set up is not started, or is killed and
// reaped at once: its answer is Unknown on the first look (the opener
// decides), and it leaves no descriptor open. Above all, a read end that
// could not be made non-blocking is never read, as the read would hold up
// the interface thread. File actions are destroyed exactly when they were
// set up. A close of the program's write end that reports a failure has
// still released it, so that query answers as usual.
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
      {"closing the program's write end reports a failure", Fault::WriteEndClose, true},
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
    // The descriptor is gone whatever close answers: the query goes on as usual.
    if (c.fault == Fault::None || c.fault == Fault::WriteEndClose) {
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
