/*
 * Starts and joins native threads with a chosen stack size, and reports a stack overflow on
 * standard error before aborting. install_stack_overflow_guard sets the process-wide fault handler
 * once and prepares the calling thread; threads from spawn_native_thread prepare themselves in
 * thread_main. That preparation gives a thread its alternate signal stack and records the address
 * range that counts as overflow. The handler compares the fault address with the range of the
 * thread it runs on.
 */
#include "shell/thread.h"

#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vespera::shell {

// Takes the code as an argument because the pthread functions return it and do not set errno.
Error os_error(int code) {
    return make_error("Os", "code " + std::to_string(code) + ": " + std::strerror(code));
}

// With 4096-byte pages 5000 becomes 8192, and 8192 stays as it is. A page size of 0 would divide
// by zero, so the size is then returned unchanged.
std::size_t round_up_to_pages(std::size_t size, std::size_t pageSize) {
    if (pageSize == 0) return size;
    return (size + pageSize - 1) / pageSize * pageSize;
}

std::size_t effective_stack_size(std::size_t requested) {
    std::size_t floor = MIN_THREAD_STACK;
#ifdef PTHREAD_STACK_MIN
    floor = std::max<std::size_t>(floor, static_cast<std::size_t>(PTHREAD_STACK_MIN));
#endif
    return std::max(requested, floor);
}

void name_current_thread(const std::string& name) {
    // Linux keeps 15 bytes and the terminating zero.
    std::string cut = name.substr(0, 15);
    // A longer name would be refused as a whole, not shortened, hence the cut beforehand.
    pthread_setname_np(pthread_self(), cut.c_str());
}

// ---------------------------------------------------------------------------------------------
// The stack-overflow guard.

namespace {

// A half-open range, low included and high excluded. A high of 0 means that no range was recorded
// for this thread.
struct GuardArea {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};

thread_local GuardArea threadGuard;

// The alternate signal stack of a thread, released when the thread ends.
struct AltStack {
    void* base = nullptr;
    std::size_t size = 0;
    ~AltStack() {
        if (base == nullptr) return;
        stack_t off{};
        // Switched off before the memory is unmapped, so that no signal can be delivered onto a
        // stack that is gone.
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, size);
    }
};
thread_local AltStack threadAltStack;

void write_text(const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        // write may take only part of the text or be interrupted by a signal, so the rest is tried
        // again; another failure gives up quietly.
        ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Runs on the alternate stack. It writes with write(2) alone and does not go through the
// fatal-error routine, which allocates: the fault may have struck inside the allocator.
void on_fault(int signal, siginfo_t* info, void*) {
    auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (threadGuard.high != 0 && address >= threadGuard.low && address < threadGuard.high) {
        char name[17] = {};
        if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0') std::strcpy(name, "<unnamed>");
        write_text("\nthread '");
        write_text(name);
        write_text("' has overflowed its stack\nfatal runtime error: stack overflow\n");
        struct sigaction dfl {};
        // Restores the default for SIGABRT, so abort ends the process without running a handler
        // installed elsewhere.
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGABRT, &dfl, nullptr);
        std::abort();
    }
    // Not an overflow: the default action, when the faulting instruction runs again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(signal, &dfl, nullptr);
}

}  // namespace

void guard_current_thread_stack() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (threadAltStack.base == nullptr) {
        // One page more than the usable size: if SIGSTKSZ is 8192 and a page 4096, 69632 bytes are
        // mapped and 65536 remain above the guard page.
        std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024) + page;
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (base != MAP_FAILED) {
            // The lowest page guards the alternate stack itself.
            mprotect(base, page, PROT_NONE);
            stack_t stack{};
            stack.ss_sp = static_cast<char*>(base) + page;
            stack.ss_size = size - page;
            if (sigaltstack(&stack, nullptr) == 0) {
                // Recorded only once the kernel has accepted the stack, so the destructor releases
                // just what is in use and a later call can try again after a failure.
                threadAltStack.base = base;
                threadAltStack.size = size;
            } else {
                munmap(base, size);
            }
        }
    }
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* stackAddress = nullptr;
    std::size_t stackSize = 0;
    std::size_t guardSize = 0;
    if (pthread_attr_getstack(&attr, &stackAddress, &stackSize) == 0) {
        pthread_attr_getguardsize(&attr, &guardSize);
        auto low = reinterpret_cast<std::uintptr_t>(stackAddress);
        // The guard sits right below the lowest usable address (the kernel's gap for the main
        // thread, the library's guard pages for the others).
        std::size_t below = std::max(guardSize, 16 * page);
        // With 4096-byte pages and a one-page guard, the range runs from 65536 bytes below the
        // stack's lowest address to 4096 above it. The test keeps the subtraction from wrapping
        // below zero.
        threadGuard.low = low > below ? low - below : 0;
        threadGuard.high = low + page;
    }
    pthread_attr_destroy(&attr);
}

void install_stack_overflow_guard() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGSEGV, SIGBUS}) {
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) != 0) continue;
            bool installed = (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL;
            if (installed) continue;  // someone else's handler stays
            struct sigaction action {};
            action.sa_sigaction = on_fault;
            // SA_ONSTACK is essential: an overflowed stack has no room for the handler's own
            // frame. SA_SIGINFO supplies the fault address.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    });
    // Outside the call_once, because the alternate stack and the range belong to the calling
    // thread.
    guard_current_thread_stack();
}

// ---------------------------------------------------------------------------------------------
// Threads.

NativeThread::~NativeThread() {
    // A thread that was never joined keeps running, and the system frees its resources when it
    // ends.
    if (joinable_) pthread_detach(thread_);
}

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* argument) {
    // Takes ownership at once, so name and body are freed when the thread function returns.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    name_current_thread(start->name);
    guard_current_thread_stack();
    start->body();
    return nullptr;
}

}  // namespace

Result<NativeThread> spawn_native_thread(std::size_t stackSize, std::string name, std::function<void()> body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return os_error(rc);
    std::size_t size = effective_stack_size(stackSize);
    int rc = pthread_attr_setstacksize(&attr, size);
    // Some systems accept only multiples of the page size, so the size is rounded up and tried
    // once more.
    if (rc == EINVAL) {
        size = round_up_to_pages(size, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
        rc = pthread_attr_setstacksize(&attr, size);
    }
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        return os_error(rc);
    }
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
    NativeThread thread;
    rc = pthread_create(&thread.thread_, &attr, thread_main, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return os_error(rc);
    // Released only after pthread_create has succeeded; on failure the unique_ptr still frees the
    // data. The new thread may have freed it already, which does no harm, as release only clears
    // the pointer.
    start.release();  // the thread owns it now
    thread.joinable_ = true;
    return thread;
}

// A second join gives EINVAL instead of reaching pthread_join with a finished thread. After a
// failed join the flag stays set, so the destructor still detaches.
Result<void> join_native_thread(NativeThread& thread) {
    if (!thread.joinable_) return os_error(EINVAL);
    int rc = pthread_join(thread.thread_, nullptr);
    if (rc != 0) return os_error(rc);
    thread.joinable_ = false;
    return success();
}

}  // namespace vespera::shell
