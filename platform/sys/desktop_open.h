// Opening a document in the desktop's viewer through the desktop's generic
// opener ("xdg-open"), without waiting for the viewer or for the desktop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

// True when `command` names an executable file, as a path or along PATH.
bool CommandOnSearchPath(const std::string &command);

// True when a command named by $BROWSER or one of the common browser
// commands is on PATH: the cheap part of the look for an HTML viewer (a few
// file lookups), which needs no answer from the desktop.
bool BrowserCommandAvailable();

enum class HtmlDefault {
  Asking,   // the desktop has not answered yet
  None,     // no default application for text/html, or its desktop file is gone
  Present,  // a default application whose desktop file exists (an id's '-' may stand for a sub-folder)
  Unknown,  // the query could not be run or did not answer in time: the opener decides
};

// The desktop's query for its default application for text/html
// ("xdg-mime query default text/html"), run in a process of its own and read
// without waiting: it normally answers in a fraction of a second, but on a
// loaded machine it may take much longer. The process is always reaped; one
// still running when the query is dropped or passes its limit is killed.
class HtmlDefaultQuery {
 public:
  // Starts the query; when the desktop has no query command the answer is
  // None at once, when it cannot be started Unknown (also when its output
  // cannot be read without waiting: then it is not started).
  explicit HtmlDefaultQuery(std::chrono::duration<double> limit);
  ~HtmlDefaultQuery();
  HtmlDefaultQuery(const HtmlDefaultQuery &) = delete;
  HtmlDefaultQuery &operator=(const HtmlDefaultQuery &) = delete;

  // Reads what the query wrote so far, without waiting: Asking while it runs
  // within its limit, then its answer (the same on every later call).
  HtmlDefault Poll();

 private:
  void ReadAvailableOutput();
  void Finish(HtmlDefault answer);

  pid_t pid_ = -1;    // the running query, -1 once reaped or never started
  int output_ = -1;   // the read end of its standard output, non-blocking
  bool outputEnded_ = false;
  std::string text_;
  std::chrono::steady_clock::time_point deadline_;
  HtmlDefault answer_ = HtmlDefault::Asking;
};

// Starts the opener on `path` in a process of its own and returns its process
// id, or -1 when it cannot be started. The opener stays while the viewer it
// started is open and ends with a failure status when it found none.
pid_t StartDesktopOpener(const std::string &path);

enum class OpenerState {
  Running,  // still running: the viewer is open or the opener is still looking
  Done,     // ended with success, or ended by a signal
  Failed,   // ended with a failure status: the viewer could not show the document
};

// Looks at a started opener without waiting; a process that has ended is
// reaped (ask about it once more and the answer is Done).
OpenerState PollDesktopOpener(pid_t opener);
