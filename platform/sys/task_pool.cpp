#include "platform/sys/task_pool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Helper threads started once, waiting between rounds of work.
class TaskPool {
public:
    static TaskPool &instance() {
        static TaskPool pool;
        return pool;
    }

    void run(std::size_t tasks, const std::function<void(std::size_t)> &work) {
        // A process forked from the one that started the helpers has none of them.
        if (tasks < 2 || helpers_.empty() || getpid() != owner_) {
            for (std::size_t t = 0; t < tasks; ++t) work(t);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            work_ = &work;
            tasks_ = tasks;
            next_ = 0;
            busy_ = helpers_.size();
            ++round_;
        }
        start_.notify_all();
        drain();
        std::unique_lock<std::mutex> lock(m_);
        finished_.wait(lock, [this] { return busy_ == 0; });
        work_ = nullptr;
    }

    ~TaskPool() {
        // A forked copy has neither the helpers to stop nor a lock they hold.
        if (getpid() != owner_) {
            for (std::thread &t : helpers_) t.detach();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread &t : helpers_) t.join();
    }

private:
    TaskPool() {
        unsigned cores = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
        // Where no more threads can be started (a limit of processes), the
        // helpers started so far share the work, or the caller does it alone.
        try {
            for (unsigned i = 1; i < cores; ++i) helpers_.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
        }
    }

    void drain() {
        for (std::size_t t; (t = next_.fetch_add(1)) < tasks_;) (*work_)(t);
    }

    void serve() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                start_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
            }
            drain();
            std::lock_guard<std::mutex> lock(m_);
            if (--busy_ == 0) finished_.notify_one();
        }
    }

    const pid_t owner_ = getpid();
    std::vector<std::thread> helpers_;
    std::mutex m_;
    std::condition_variable start_, finished_;
    const std::function<void(std::size_t)> *work_ = nullptr;
    std::size_t tasks_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
};

}  // namespace

void RunParallel(std::size_t tasks, const std::function<void(std::size_t)> &work) {
    TaskPool::instance().run(tasks, work);
}
