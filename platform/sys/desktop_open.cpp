// Opening a document in the desktop's viewer: the cheap up-front look for an
// HTML handler, the desktop's query for its default read without waiting, the
// start of the desktop's opener and the look at how it ended.
#include "platform/sys/desktop_open.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/sys/child_process.h"
#include "platform/sys/files.h"

namespace {

// Browser commands the opener tries itself when the desktop names no default.
constexpr const char *kBrowserCommands[] = {"x-www-browser", "www-browser", "firefox", "chromium",
                                            "chromium-browser", "google-chrome", "epiphany", "konqueror",
                                            "lynx", "w3m"};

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

bool IsFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the desktop-file id names a file below `dir`. An id is the file's
// path below an applications folder with each '/' written as '-', so any '-'
// may stand for a sub-folder: each split whose folder exists is tried.
bool DesktopFileBelow(const std::string &dir, const std::string &id) {
  if (QueryFile(dir + "/" + id) == 1) return true;
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    const std::string folder = id.substr(0, dash);
    const std::string rest = id.substr(dash + 1);
    // "." and ".." are no folder names of an id: they would lead out of the applications folder.
    if (folder.empty() || folder == "." || folder == ".." || rest.empty()) continue;
    const std::string below = dir + "/" + folder;
    if (IsFolder(below) && DesktopFileBelow(below, rest)) return true;
  }
  return false;
}

// The default the query's output names: it may list several desktop-file
// ids, separated by ';', and counts when the file of one of them exists.
HtmlDefault DefaultNamedBy(const std::string &output) {
  for (const std::string &name : Split(Trimmed(output), ';')) {
    std::string id = Trimmed(name);
    if (id.empty() || id.find('/') != std::string::npos) continue;
    for (const std::string &dir : ApplicationDirectories())
      if (DesktopFileBelow(dir, id)) return HtmlDefault::Present;
  }
  return HtmlDefault::None;
}

// Makes the read end non-blocking; false when it cannot be, as a read of it
// could then hold up the interface thread.
bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Enough for any list of desktop files; the rest of a runaway output is read and dropped.
constexpr size_t kAnswerLimit = 4096;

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

bool BrowserCommandAvailable() { return BrowserVariableNamesACommand() || BrowserCommandOnPath(); }

HtmlDefaultQuery::HtmlDefaultQuery(std::chrono::duration<double> limit)
    : deadline_(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit)) {
  const char *const argv[] = {"xdg-mime", "query", "default", "text/html", nullptr};
  if (!CommandOnSearchPath(argv[0])) {
    answer_ = HtmlDefault::None;
    return;
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    answer_ = HtmlDefault::Unknown;
    return;
  }
  output_ = pipeEnds[0];
  // Only the program's end is non-blocking: the query writes as usual.
  if (MakeNonBlocking(output_))
    pid_ = StartChild(argv, ProgramLookup::SearchPath,
                      {{STDOUT_FILENO, pipeEnds[1]}, {STDERR_FILENO, -1, "/dev/null", O_WRONLY}});
  // The program's copy of the write end must be gone, or the end of the
  // output could not be seen.
  ClosePipeWriteEnd(pipeEnds[1]);
  if (pid_ < 0) Finish(HtmlDefault::Unknown);
}

HtmlDefaultQuery::~HtmlDefaultQuery() {
  if (answer_ == HtmlDefault::Asking) Finish(HtmlDefault::Unknown);
}

HtmlDefault HtmlDefaultQuery::Poll() {
  if (answer_ != HtmlDefault::Asking) return answer_;
  // Ended first, read then: all a query wrote before it ended is in the pipe,
  // even when a helper it left behind still holds the pipe open.
  pid_t reaped = waitpid(pid_, nullptr, WNOHANG);
  bool ended = reaped == pid_ || (reaped < 0 && errno == ECHILD);
  if (ended) pid_ = -1;
  ReadAvailableOutput();
  if (ended || outputEnded_) Finish(DefaultNamedBy(text_));
  else if (std::chrono::steady_clock::now() >= deadline_) Finish(HtmlDefault::Unknown);
  return answer_;
}

void HtmlDefaultQuery::ReadAvailableOutput() {
  char chunk[256];
  while (!outputEnded_) {
    ssize_t got = read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;   // nothing more for now
    if (got == 0) outputEnded_ = true;
    else if (text_.size() < kAnswerLimit) text_.append(chunk, static_cast<size_t>(got));
  }
}

// A query that closed its output but has not ended, or passed its limit, has
// nothing more to say: it is killed, which takes no time, and reaped.
void HtmlDefaultQuery::Finish(HtmlDefault answer) {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (output_ >= 0) close(output_);
  output_ = -1;
  answer_ = answer;
}

pid_t StartDesktopOpener(const std::string &path) {
  const char *const argv[] = {"xdg-open", path.c_str(), nullptr};
  return StartChild(argv, ProgramLookup::SearchPath, {});
}

OpenerState PollDesktopOpener(pid_t opener) {
  int status = 0;
  pid_t r = waitpid(opener, &status, WNOHANG);
  if (r < 0 && errno == EINTR) return OpenerState::Running;
  if (r == 0) return OpenerState::Running;
  if (r == opener && WIFEXITED(status) && WEXITSTATUS(status) != 0) return OpenerState::Failed;
  return OpenerState::Done;
}
