// A stand-in desktop for the tests of the desktop's query and opener: a
// scratch directory that is the whole search path, with the user's data
// folder ("home") and two system data folders ("first", "second") below it,
// where fake desktop programs leave what they did in files. The environment
// is put back when the test ends.
#pragma once

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/desktop_open.h"
#include "tests/sys/temp_dir.h"

class FakeDesktop {
 public:
  FakeDesktop() {
    for (const char *name : kVariables) {
      const char *value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("PATH", dir_.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir_ / "first" + ":" + dir_ / "second").c_str(), 1);
    unsetenv("BROWSER");
  }
  ~FakeDesktop() {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i])
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kVariables[i]);
    }
  }
  FakeDesktop(const FakeDesktop &) = delete;
  FakeDesktop &operator=(const FakeDesktop &) = delete;

  // An executable shell script `name` on the search path running `body`.
  void Script(const std::string &name, const std::string &body) const {
    const std::string script = dir_ / name;
    std::ofstream(script) << "#!/bin/sh\nPATH=/bin:/usr/bin\ncd '" << dir_.path() << "'\n" << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // A desktop file at `name` below the scratch directory, folders and all.
  void File(const std::string &name) const {
    const std::filesystem::path file = dir_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\n";
  }
  // An executable file `name` on the search path that cannot be started: its interpreter does not exist.
  void Unstartable(const std::string &name) const {
    std::ofstream(dir_ / name) << "#!/nonexistent/sh\n";
    std::filesystem::permissions(dir_ / name, std::filesystem::perms::owner_all);
  }
  void Touch(const std::string &name) const { std::ofstream(dir_ / name).flush(); }
  bool Has(const std::string &name) const { return std::filesystem::exists(dir_ / name); }
  // The whole lines of the file `name` so far: a script's `echo` makes the
  // file before it writes the line, so a line without its end is left out.
  std::vector<std::string> Lines(const std::string &name) const {
    std::ifstream in(dir_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!in.eof()) lines.push_back(line);
    return lines;
  }
  // Waits until the file `name` holds `count` whole lines, running
  // `meanwhile` (if any) between its looks, for up to kPatience seconds; its
  // whole lines then (fewer when they did not come).
  std::vector<std::string> AwaitLines(const std::string &name, size_t count,
                                      const std::function<void()> &meanwhile = {}) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    std::vector<std::string> lines = Lines(name);
    while (lines.size() < count && std::chrono::steady_clock::now() < end) {
      if (meanwhile) meanwhile();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lines = Lines(name);
    }
    return lines;
  }
  // The process id that a script wrote as line `index` of `name`, waiting for
  // it as AwaitLines does; -1 when it did not come.
  pid_t AwaitPid(const std::string &name, size_t index = 0, const std::function<void()> &meanwhile = {}) const {
    const std::vector<std::string> lines = AwaitLines(name, index + 1, meanwhile);
    return lines.size() > index ? static_cast<pid_t>(std::stol(lines[index])) : -1;
  }

  // How long a test waits for what a script does: long enough for a loaded
  // machine, and a test that passes waits no longer than the script takes.
  static constexpr double kPatience = 30.0;

 private:
  static constexpr const char *kVariables[] = {"PATH", "XDG_DATA_HOME", "XDG_DATA_DIRS", "BROWSER"};
  TempDir dir_;
  std::vector<std::optional<std::string>> saved_;
};

// The query's answers by name in the tests' messages.
inline void PrintTo(HtmlDefault answer, std::ostream *out) {
  static const char *const kNames[] = {"Asking", "None", "Present", "Unknown"};
  *out << kNames[static_cast<int>(answer)];
}

// True when no process `pid` is left, not even one ended and not reaped.
inline bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Polls the query as the interface does until it answered (Asking when it
// has not within ten seconds).
inline HtmlDefault AnswerOf(HtmlDefaultQuery &query) {
  for (int i = 0; i < 2000; ++i) {
    const HtmlDefault answer = query.Poll();
    if (answer != HtmlDefault::Asking) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return HtmlDefault::Asking;
}
