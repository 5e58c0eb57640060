// The ways building the context ends the process, and the reports it leaves.

#include <pthread.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include "config/app_context.h"
#include "config/keyed_text_map.h"
#include "platform/fatal.h"
#include "platform/semver.h"
#include "platform/url.h"

// Under AddressSanitizer a failed allocation must come back as null, as it does without it, so
// that the program's own report is what ends the process.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace vespera {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::KilledBySignal;

// Linux allows 15 characters plus the terminator for a thread name. A longer name would not be
// set, and the expected report texts that contain it would stop matching.
constexpr const char* CONTEXT_THREAD = "context";

// Runs `work` on a thread named like the one the program builds its context on.
template <class Work>
void on_context_thread(Work work) {
    // The join keeps the by-reference captures valid while `work` runs. Inside a death test the
    // abort on this thread takes the whole child process with it, so the join does not return
    // there.
    std::thread([&] {
        pthread_setname_np(pthread_self(), CONTEXT_THREAD);
        work();
    }).join();
}

// Rebuilds the expected text with the program's own formatter, so a change of report layout does
// not have to be repeated here; only the thread name and the place are supplied by the test.
std::string required_result_report(const Error& error, const vespera::SourcePlace& where) {
    return format_fatal_report(std::string(REQUIRED_RESULT_FAILED) + ": " + error.debug(), CONTEXT_THREAD, where);
}

const ProductSettings GOOD{"Vespera", "1.0.0", "com.vespera.desktop", "vespera.example"};

// EXPECT_EXIT runs its statement in a child process and matches what that child wrote to stderr,
// so one loop can go through several fatal builds.
TEST(AppContextFatalTest, ABadSettingEndsTheBuildWithTheParserError) {
    struct Case {
        const char* what;
        ProductSettings settings;
        Error reported;  // the error whose debug form the report carries
    };
    const Case cases[] = {
        {"host with a blank", {"Vespera", "1.0.0", "com.vespera.desktop", "vespera example"},
         parse_url("https://vespera example/").error()},
        {"host with a bad port", {"Vespera", "1.0.0", "com.vespera.desktop", "vespera.example:99999"},
         parse_url("https://vespera.example:99999/").error()},
        {"empty host", {"Vespera", "1.0.0", "com.vespera.desktop", ""}, parse_url("https:///").error()},
        {"version with two numbers", {"Vespera", "1.0", "com.vespera.desktop", "vespera.example"},
         parse_semver("1.0").error()},
        {"version with a leading zero", {"Vespera", "1.01.0", "com.vespera.desktop", "vespera.example"},
         parse_semver("1.01.0").error()},
        // Of two bad values the address is reported: it is parsed first.
        {"both bad", {"Vespera", "1.0", "com.vespera.desktop", "vespera example"},
         parse_url("https://vespera example/").error()},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Taken once and used both for the expected report and for the build, so the two agree on
        // file and line. Left to its default, the place would be that of the call below.
        const vespera::SourcePlace here = vespera::SourcePlace::current();
        const std::string report = required_result_report(item.reported, here);
        EXPECT_EXIT(on_context_thread([&] { (void)build_app_context_from(item.settings, AssetTable{}, here); }),
                    KilledBySignal(SIGABRT), HasSubstr(report));
    }
}

TEST(AppContextFatalTest, TheReportNamesThePlaceThatBuildsTheContext) {
    const ProductSettings bad{"Vespera", "1.0.0", "com.vespera.desktop", "vespera example"};
    // The lambda must stay on the very next line, because its line number is what the report has
    // to name.
    const unsigned line = __LINE__ + 1;
    const auto build = [&] { (void)build_app_context_from(bad, AssetTable{}); };
    // The closing colon ends the line number, so that an expected 84 cannot match a reported 840.
    // What follows the colon is left open.
    const std::string at =
        std::string("fatal error on thread '") + CONTEXT_THREAD + "' at " + __FILE__ + ":" + std::to_string(line) + ":";
    EXPECT_EXIT(on_context_thread(build), KilledBySignal(SIGABRT), HasSubstr(at));
}

TEST(AppContextFatalTest, ParserErrorsHaveAReadableDebugForm) {
    // The report carries these forms; each must say what failed, not be blank or bare.
    const Error urlError = parse_url("https://vespera example/").error();
    const Error versionError = parse_semver("1.0").error();
    for (const Error& error : {urlError, versionError}) {
        EXPECT_FALSE(error.kind.empty());
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // debug form starts with the kind. The next check then requires some detail after it.
        EXPECT_EQ(error.debug().rfind(error.kind, 0), 0u) << error.debug();
        EXPECT_GT(error.debug().size(), error.kind.size()) << error.debug();
    }
}

TEST(AppContextFatalTest, AGoodBuildDoesNotEnd) {
    AppContext context;
    // The context is filled in on the other thread and read here only after the join, which orders
    // the two accesses.
    on_context_thread([&] { context = build_app_context_from(GOOD, AssetTable{}); });
    const ParsedUrl* source = frontend_source_url(context.configuration.build);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->url_text(), "https://vespera.example/");
}

bool failing_source(std::span<std::byte>) { return false; }

// The fresh thread matters: keys are drawn at the first map of a thread, so a thread that already
// had keys would not ask the source at all. The expected place stops before the line number, so
// edits to that source file do not break the test.
TEST(AppContextFatalTest, AFailingRandomSourceIsFatal) {
    const std::string place = std::string("fatal error on thread '") + CONTEXT_THREAD +
                              "' at src/config/app_context_hash_keys.cpp:";
    EXPECT_EXIT(on_context_thread([] { (void)make_keyed_text_map<std::string>(failing_source); }),
                KilledBySignal(SIGABRT),
                AllOf(HasSubstr(place), HasSubstr(":\nfailed to generate random data\n")));
}

// Keeps the compiler from dropping an allocation whose result is never used.
void* volatile sink = nullptr;

TEST(AppContextFatalTest, AFailedAllocationEndsTheProcessNamingTheSize) {
    // With a 64-bit size_t this is 9223372036854775807, more than an address space can offer, so
    // the request fails at once without using up memory. The report must show the same decimal
    // number.
    constexpr std::size_t HUGE_SIZE = std::numeric_limits<std::size_t>::max() / 2;
    const std::string report = "memory allocation of " + std::to_string(HUGE_SIZE) + " bytes failed\n";
    struct Case {
        const char* form;
        // A plain function pointer is enough, since the lambdas capture nothing: HUGE_SIZE is a
        // constant and `sink` has namespace scope.
        void (*allocate)();
    };
    const Case cases[] = {
        {"new", [] { sink = ::operator new(HUGE_SIZE); }},
        {"new[]", [] { sink = ::operator new[](HUGE_SIZE); }},
        {"aligned new", [] { sink = ::operator new(HUGE_SIZE, std::align_val_t{64}); }},
        {"aligned new[]", [] { sink = ::operator new[](HUGE_SIZE, std::align_val_t{4096}); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.form);
        EXPECT_EXIT(item.allocate(), KilledBySignal(SIGABRT), HasSubstr(report));
    }
}

// These calls run in the test process itself, so a nothrow form that ended the process would take
// the whole test run down instead of failing one check.
TEST(AppContextFatalTest, NothrowAllocationsReportFailureAsNull) {
    constexpr std::size_t HUGE_SIZE = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_EQ(::operator new(HUGE_SIZE, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](HUGE_SIZE, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(HUGE_SIZE, std::align_val_t{64}, std::nothrow), nullptr);
}

TEST(AppContextFatalTest, AllocationsKeepTheirContract) {
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    // Alignment 0 selects the plain operator new. Size 0 must still give a non-null block, 100 and
    // 5000 are not multiples of their alignment, and 2 is less than the size of a pointer, which
    // posix_memalign would refuse.
    const Case cases[] = {{0, 0}, {1, 0}, {24, 0}, {0, 64}, {100, 64}, {5000, 4096}, {3, 2}};
    for (const Case& item : cases) {
        void* block = item.alignment == 0 ? ::operator new(item.size)
                                          : ::operator new(item.size, std::align_val_t{item.alignment});
        ASSERT_NE(block, nullptr) << item.size;
        const std::size_t alignment = item.alignment == 0 ? __STDCPP_DEFAULT_NEW_ALIGNMENT__ : item.alignment;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << item.size << "/" << item.alignment;
        // Writing the last byte shows the block is usable to its end. A block of size 0 has no
        // byte that may be touched.
        if (item.size != 0) static_cast<unsigned char*>(block)[item.size - 1] = 1;
        // A block must be released by the form that matches its allocation, so aligned blocks go
        // back through the aligned delete.
        if (item.alignment == 0) {
            ::operator delete(block);
        } else {
            ::operator delete(block, std::align_val_t{item.alignment});
        }
    }
    // A new-handler that frees memory gets another try; this one gives up by removing itself.
    static int handlerCalls = 0;
    // A new-handler is a plain function pointer and the lambda can capture nothing, which is why
    // the counter is static.
    std::set_new_handler([] {
        ++handlerCalls;
        std::set_new_handler(nullptr);
    });
    // The first attempt fails and calls the handler, which counts 1 and removes itself. The second
    // attempt fails with no handler installed, so the result is null and the count stays at 1.
    EXPECT_EQ(::operator new(std::numeric_limits<std::size_t>::max() / 2, std::nothrow), nullptr);
    EXPECT_EQ(handlerCalls, 1);
}

}  // namespace
}  // namespace vespera
