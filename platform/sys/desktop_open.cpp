// Opening a document in the desktop's viewer: the cheap up-front look for an
// HTML handler, the start of the desktop's opener and the look at how it ended.
#include "platform/sys/desktop_open.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/sys/files.h"

extern char **environ;

namespace {

// Browser commands the opener tries itself when the desktop names no default.
constexpr const char *kBrowserCommands[] = {"x-www-browser", "www-browser", "firefox", "chromium",
                                            "chromium-browser", "google-chrome", "epiphany", "konqueror",
                                            "lynx", "w3m"};

// How long the query for the desktop's default may take before the opener is
// left to decide; it normally answers in a fraction of a second.
constexpr int kQueryLimitMs = 1000;

std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find(separator, from);
    if (to == std::string::npos) to = text.size();
    parts.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return parts;
}

std::string EnvOr(const char *name, const std::string &fallback) {
  const char *value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// $BROWSER is a colon-separated list of commands, each possibly with arguments.
bool BrowserVariableNamesACommand() {
  for (const std::string &entry : Split(EnvOr("BROWSER", ""), ':')) {
    std::string command = entry.substr(0, entry.find(' '));
    if (CommandOnSearchPath(command)) return true;
  }
  return false;
}

bool BrowserCommandOnPath() {
  for (const char *command : kBrowserCommands)
    if (CommandOnSearchPath(command)) return true;
  return false;
}

// Output of argv, read for at most kQueryLimitMs; false when it could not be
// run or did not end in time (it is then killed).
bool RunQuery(const char *const argv[], std::string *output) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryLimitMs);
  bool ended = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipeEnds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[256];
    ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
      break;
    }
    output->append(chunk, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ended;
}

std::string Trimmed(const std::string &text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The directories that hold desktop files, the user's first.
std::vector<std::string> ApplicationDirectories() {
  std::vector<std::string> dirs;
  std::string home = EnvOr("HOME", "");
  dirs.push_back(EnvOr("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share"));
  for (const std::string &dir : Split(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
    dirs.push_back(dir);
  std::vector<std::string> applications;
  for (const std::string &dir : dirs)
    if (!dir.empty()) applications.push_back(dir + "/applications");
  return applications;
}

enum class DefaultAnswer { None, Present, Unknown };

// The desktop's default application for text/html, looked up by its desktop file.
DefaultAnswer DesktopDefaultForHtml() {
  const char *const argv[] = {"xdg-mime", "query", "default", "text/html", nullptr};
  std::string output;
  if (!CommandOnSearchPath(argv[0])) return DefaultAnswer::None;
  if (!RunQuery(argv, &output)) return DefaultAnswer::Unknown;
  // The answer may list several desktop files separated by ';'.
  for (const std::string &name : Split(Trimmed(output), ';')) {
    std::string file = Trimmed(name);
    if (file.empty() || file.find('/') != std::string::npos) continue;
    for (const std::string &dir : ApplicationDirectories())
      if (QueryFile(dir + "/" + file) == 1) return DefaultAnswer::Present;
  }
  return DefaultAnswer::None;
}

}  // namespace

bool CommandOnSearchPath(const std::string &command) {
  if (command.empty()) return false;
  if (command.find('/') != std::string::npos) return access(command.c_str(), X_OK) == 0;
  for (const std::string &dir : Split(SearchPathText(), ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + command;
    if (QueryFile(candidate) == 1 && access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool DesktopHasHtmlViewer() {
  return BrowserVariableNamesACommand() || BrowserCommandOnPath() ||
         DesktopDefaultForHtml() != DefaultAnswer::None;
}

pid_t StartDesktopOpener(const std::string &path) {
  const char *const argv[] = {"xdg-open", path.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) return -1;
  return pid;
}

OpenerState PollDesktopOpener(pid_t opener) {
  int status = 0;
  pid_t r = waitpid(opener, &status, WNOHANG);
  if (r < 0 && errno == EINTR) return OpenerState::Running;
  if (r == 0) return OpenerState::Running;
  if (r == opener && WIFEXITED(status) && WEXITSTATUS(status) != 0) return OpenerState::Failed;
  return OpenerState::Done;
}
