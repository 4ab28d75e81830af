// Opening a document in the desktop's viewer through the desktop's generic
// opener ("xdg-open"), without waiting for the viewer.
#pragma once

#include <sys/types.h>

#include <string>

// True when `command` names an executable file, as a path or along PATH.
bool CommandOnSearchPath(const std::string &command);

// Whether the desktop has something that shows HTML documents, asked cheaply
// before the opener is started: a command named by $BROWSER, one of the
// common browser commands on PATH, or a default application for text/html
// whose desktop file exists. A query that does not answer within a second is
// taken as a possible handler (the opener then decides).
bool DesktopHasHtmlViewer();

// Starts the opener on `path` in a process of its own and returns its process
// id, or -1 when it cannot be started. The opener stays while the viewer it
// started is open and ends with a failure status when it found none.
pid_t StartDesktopOpener(const std::string &path);

enum class OpenerState {
  Running,  // still running: the viewer is open or the opener is still looking
  Done,     // ended with success, or ended by a signal
  Failed,   // ended with a failure status: no viewer could show the document
};

// Looks at a started opener without waiting; a process that has ended is
// reaped (ask about it once more and the answer is Done).
OpenerState PollDesktopOpener(pid_t opener);
