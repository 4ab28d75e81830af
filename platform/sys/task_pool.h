// Work shared out over the processor's cores for a moment: the caller waits.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(0 .. tasks-1) on up to one thread per core (at most 8), the
// calling thread included, and returns when every task is done. The helper
// threads are started on first use and wait between rounds: starting threads
// for each round costs more than the work they share. Where no thread can be
// started, and in a process forked after they were, the calling thread does
// all the work. Rounds from several threads at once are not supported.
void RunParallel(std::size_t tasks, const std::function<void(std::size_t)> &work);
