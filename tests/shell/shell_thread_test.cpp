/*
 * Exercises the shell's native threads, its stack overflow guard and its job runtime against the
 * real operating system. Where a thread body reports something, it writes into variables of the
 * test that it captured by reference, and the test reads them once the thread is joined or the
 * runtime destroyed. The overflow cases end the process, so they run in child processes as death
 * tests.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "shell/async_runtime.h"
#include "shell/thread.h"

namespace vespera::shell {
namespace {

TEST(NativeThread, StackSizesHaveAFloorAndRoundToPages) {
    EXPECT_GE(effective_stack_size(0), MIN_THREAD_STACK);
    EXPECT_GE(effective_stack_size(100), MIN_THREAD_STACK);
    EXPECT_EQ(effective_stack_size(8 << 20), std::size_t{8} << 20);
    struct Case {
        std::size_t size, page, rounded;
    };
    // The last row is 8 MiB plus one byte: 512 pages of 16384 bytes and one byte over, so 513
    // pages, 8404992.
    const Case cases[] = {{1, 4096, 4096}, {4096, 4096, 4096}, {4097, 4096, 8192}, {8388609, 16384, 8404992}};
    for (const auto& c : cases) EXPECT_EQ(round_up_to_pages(c.size, c.page), c.rounded) << c.size;
}

// Measures the calling thread, so it has to be called inside the thread body. A failure gives 0,
// which the lower bound in the next test rejects.
std::size_t own_stack_size() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

TEST(NativeThread, IsNamedAndSizedBeforeItsBodyRuns) {
    struct Case {
        std::size_t request;
        std::string name;
        std::string seen;
    };
    const Case cases[] = {
        {std::size_t{8} << 20, "build-context", "build-context"},
        {std::size_t{16} << 20, "big", "big"},  // beyond the default, so the size must have been passed
        {100, "small", "small"},
        {123457, "a-rather-long-thread-name", "a-rather-long-t"},  // cut to 15 bytes
    };
    for (const auto& c : cases) {
        // The new thread writes both variables and the test reads them after the join, which
        // orders the accesses without a lock.
        std::string name;
        std::size_t stack = 0;
        auto thread = spawn_native_thread(c.request, c.name, [&] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
            stack = own_stack_size();
        });
        ASSERT_TRUE(thread.ok()) << thread.error().text;
        ASSERT_TRUE(join_native_thread(*thread).ok());
        EXPECT_EQ(name, c.seen);
        // The C library aligns the size to its TLS alignment and reports the block it made.
        EXPECT_GE(stack + 64, std::max(c.request, MIN_THREAD_STACK)) << c.name;
        // Up to 64 KiB above the request is accepted: the 16 MiB case passes up to 16842752 bytes.
        EXPECT_LE(stack, std::max(c.request, MIN_THREAD_STACK) + 65536) << c.name;
        EXPECT_FALSE(thread->joinable());
        // Joining a pthread twice is undefined, so the wrapper must refuse the second call itself.
        EXPECT_FALSE(join_native_thread(*thread).ok());  // joined already
    }
}

TEST(NativeThread, AnOsFailureIsAnOsError) {
    Error error = os_error(EAGAIN);
    EXPECT_EQ(error.kind, "Os");
    // Ties the test to Linux's number for EAGAIN and to the C library's English message.
    EXPECT_EQ(error.debug(), "Os(\"code 11: Resource temporarily unavailable\")");
    // More stack than the address space can give.
    auto huge = spawn_native_thread(std::size_t{1} << 62, "huge", [] {});
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().kind, "Os");
}

// Being volatile, it is read again at each level, so the compiler cannot treat the recursion as
// endless.
volatile bool keepGoing = true;

// Deep enough to run past any stack; the volatile frame keeps the compiler from folding it.
int recurse(int depth) {
    // At 1 KiB or more per level, 8 MiB are used up within 8192 calls, while a frame stays too
    // small to step over a 4 KiB guard page.
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (!keepGoing) return pad[0];
    // The addition after the call prevents a tail call, which would reuse one frame and never
    // overflow.
    return recurse(depth + 1) + pad[0];
}

TEST(StackOverflowGuardDeathTest, ReportsTheThreadAndAborts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer has a handler of its own";
#else
    // This style starts the test binary afresh for the child instead of continuing from a bare
    // fork, which matters because the statement starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            install_stack_overflow_guard();
            auto thread = spawn_native_thread(64 * 1024, "deep-worker", [] { recurse(0); });
            (void)join_native_thread(*thread);
        },
        "thread 'deep-worker' has overflowed its stack\nfatal runtime error: stack overflow");
    // The main thread's stack, which grows until the limit the system sets.
    EXPECT_DEATH(
        {
            pthread_setname_np(pthread_self(), "main");
            install_stack_overflow_guard();
            recurse(0);
        },
        "thread 'main' has overflowed its stack\nfatal runtime error: stack overflow");
#endif
}

TEST(AsyncRuntime, RunsEveryJobAndJoinsOnDestruction) {
    // Declared outside the block so that it outlives the runtime, whose jobs hold a reference to
    // it.
    std::atomic<int> done{0};
    {
        AsyncRuntime runtime(3);
        EXPECT_EQ(runtime.worker_count(), 3u);
        for (int i = 0; i < 100; ++i) runtime.spawn([&done] { ++done; });
    }
    // With 100 jobs on 3 workers some may still be queued when the block ends; a destructor that
    // dropped them would leave the count short.
    EXPECT_EQ(done.load(), 100);
}

}  // namespace
}  // namespace vespera::shell
