#pragma once
// Native threads with a chosen stack size and name.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"

namespace vespera::shell {

inline constexpr std::size_t MIN_THREAD_STACK = 8192;

class NativeThread {
public:
    NativeThread() = default;
    NativeThread(NativeThread&& other) noexcept : thread_(other.thread_), joinable_(other.joinable_) {
        other.joinable_ = false;
    }
    NativeThread& operator=(NativeThread&&) = delete;
    NativeThread(const NativeThread&) = delete;
    ~NativeThread();  // detaches a thread that was never joined
    bool joinable() const { return joinable_; }

private:
    friend Result<NativeThread> spawn_native_thread(std::size_t, std::string, std::function<void()>);
    friend Result<void> join_native_thread(NativeThread&);
    pthread_t thread_{};
    bool joinable_ = false;
};

// The stack is at least `stackSize` and never below MIN_THREAD_STACK; a size the system refuses
// is rounded up to whole pages and tried once more. The thread is named (cut to the 15 bytes
// Linux keeps) and gets the stack-overflow guard before `body` runs. An operating-system
// failure is an "Os" error carrying the code and its text.
Result<NativeThread> spawn_native_thread(std::size_t stackSize, std::string name, std::function<void()> body);

// Waits until the thread has ended.
Result<void> join_native_thread(NativeThread& thread);

// The stack size the helper asks for first: the request, never below MIN_THREAD_STACK (nor the
// C library's own minimum).
std::size_t effective_stack_size(std::size_t requested);
// `size` rounded up to a whole number of pages of `pageSize`.
std::size_t round_up_to_pages(std::size_t size, std::size_t pageSize);

// The "Os" error for an errno value: text "code N: <strerror>".
Error os_error(int code);

// Names the calling thread (cut to 15 bytes).
void name_current_thread(const std::string& name);

// The stack-overflow guard: an alternate signal stack for the calling thread, and (once per
// process, where no handler is installed yet) SIGSEGV and SIGBUS handlers that report a fault in
// a thread's guard area as "thread '<name>' has overflowed its stack" and abort; other faults
// get the default action.
void install_stack_overflow_guard();
// Gives the calling thread an alternate signal stack and records its guard area.
void guard_current_thread_stack();

}  // namespace vespera::shell
