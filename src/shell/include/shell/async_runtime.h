#pragma once
// The worker threads that run bridge commands; made on the first command that runs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "shell/thread.h"

namespace vespera::shell {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers);
    ~AsyncRuntime();  // finishes the queued jobs and joins the workers
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    void spawn(std::function<void()> job);
    std::size_t worker_count() const { return workers_.size(); }

private:
    void work();
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<NativeThread> workers_;
};

}  // namespace vespera::shell
