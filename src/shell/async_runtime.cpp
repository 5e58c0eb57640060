/*
 * Runs queued jobs on a fixed set of threads; lock_ guards both the queue and the stopping flag,
 * and wake_ signals a change to either.
 */
#include "shell/async_runtime.h"

#include "platform/fatal.h"

namespace vespera::shell {

namespace {
constexpr std::size_t WORKER_STACK = 2 * 1024 * 1024;
}

AsyncRuntime::AsyncRuntime(std::size_t workers) {
    // A count of 0 still starts one worker, since otherwise a spawned job would never run.
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
        workers_.push_back(require(spawn_native_thread(WORKER_STACK, "vespera-worker", [this] { work(); })));
    }
}

AsyncRuntime::~AsyncRuntime() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) (void)join_native_thread(worker);
}

void AsyncRuntime::spawn(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void AsyncRuntime::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so jobs run in parallel and a job may itself call spawn.
        job();
    }
}

}  // namespace vespera::shell
