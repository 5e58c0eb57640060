/*
 * Checks the wording of a fatal report and how a process dies after one. The first test compares
 * format_fatal_report with text assembled from its parts; the death tests run fatal_error or a
 * failed require in a child process and match its standard error and its signal. Expected places
 * are computed from SourcePlace::current(), so moving a test is harmless, but the distance between
 * a captured place and the call it describes matters.
 */
#include "platform/fatal.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

namespace vespera {
namespace {

// POSIX extended expressions: escape everything that is not a letter, digit or newline.
std::string literal_regex(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Space, apostrophe, underscore and comma also pass unescaped, as none of them is an
        // operator here. For example, "a.b:1" becomes "a\.b\:1", so the dot matches only a dot.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '\n' || c == ' ' || c == '\'' || c == '_' || c == ',';
        if (!plain) out += '\\';
        out += c;
    }
    return out;
}

// The whole of standard error must be exactly the report.
std::string whole_report(std::string_view report) { return "^" + literal_regex(report) + "$"; }

TEST(FatalReport, FramesMessageThreadAndPlace) {
    const vespera::SourcePlace here = vespera::SourcePlace::current();
    const std::string expected_place =
        std::string(here.file_name()) + ":" + std::to_string(here.line()) + ":" + std::to_string(here.column());
    struct Case {
        std::string message;
        std::string thread;
    };
    const Case cases[] = {
        {"boom", "main"},
        {"", "<unnamed>"},
        {"two\nlines", "context"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_fatal_report(c.message, c.thread, here),
                  "fatal error on thread '" + c.thread + "' at " + expected_place + ":\n" + c.message + "\n");
    }
    // Places are relative to the project, so reports do not depend on where it was built.
    EXPECT_STREQ(here.file_name(), "tests/platform/fatal_test.cpp");
}

// Linux limits a thread name to 15 characters and refuses a longer one, and the result is ignored
// here. Names used in the cases must therefore fit; "vespera-main" has 12.
void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

TEST(FatalErrorDeathTest, WritesTheReportAndAbortsWithSigabrt) {
    // In this style the child starts the test binary again and runs this test up to its own death
    // statement, so everything before that statement must come out the same in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(const vespera::SourcePlace&)> die;
        std::string thread;
        std::string message;
    };
    const Case cases[] = {
        {"named main thread",
         [](const vespera::SourcePlace& at) {
             name_this_thread("vespera-main");
             fatal_error("the window could not be created", at);
         },
         "vespera-main", "the window could not be created"},
        {"second thread",
         [](const vespera::SourcePlace& at) {
             // The lambda may capture by reference because this function waits in join() while the
             // second thread uses the place. The report must name the thread that fails, not the
             // main one.
             std::thread([&] {
                 name_this_thread("context");
                 fatal_error("failed to generate random data", at);
             }).join();
         },
         "context", "failed to generate random data"},
        {"SIGABRT ignored before",
         [](const vespera::SourcePlace& at) {
             name_this_thread("ignoring");
             // With the signal ignored, merely raising it would have no effect, yet the process
             // must still be killed by SIGABRT.
             std::signal(SIGABRT, SIG_IGN);
             fatal_error("still aborts", at);
         },
         "ignoring", "still aborts"},
        {"required result that failed",
         [](const vespera::SourcePlace& at) {
             name_this_thread("context");
             (void)require(Result<int>(make_error("InvalidDomain", "")), at);
         },
         "context", "a required result was an error: InvalidDomain"},
        {"required void result that failed",
         [](const vespera::SourcePlace& at) {
             name_this_thread("context");
             // A non-empty text is quoted in parentheses after the kind; the case above, with an
             // empty text, expects the kind alone.
             require(Result<void>(make_error("SemVerError", "empty string")), at);
         },
         "context", "a required result was an error: SemVerError(\"empty string\")"},
    };
    for (const Case& c : cases) {
        const vespera::SourcePlace at = vespera::SourcePlace::current();
        const std::string report = "fatal error on thread '" + c.thread + "' at tests/platform/fatal_test.cpp:" +
                                   std::to_string(at.line()) + ":" + std::to_string(at.column()) + ":\n" +
                                   c.message + "\n";
        EXPECT_EXIT(c.die(at), testing::KilledBySignal(SIGABRT), whole_report(report)) << c.name;
    }
}

TEST(FatalErrorDeathTest, ReportsTheCallersPlaceByDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The default argument is the place of the call, on the line below.
    const std::string line = std::to_string(vespera::SourcePlace::current().line() + 1);
    // The column is left open as digits because only the line is computed, and that offset holds
    // only while the call stays directly below.
    EXPECT_EXIT(fatal_error("here"), testing::KilledBySignal(SIGABRT),
                "at tests/platform/fatal_test\\.cpp:" + line + ":[0-9]+:\nhere\n$");
    const std::string requireLine = std::to_string(vespera::SourcePlace::current().line() + 1);
    // With an empty kind the message is just the quoted text, without parentheses.
    EXPECT_EXIT((void)require(Result<int>(make_error("", "bad"))), testing::KilledBySignal(SIGABRT),
                "at tests/platform/fatal_test\\.cpp:" + requireLine + ":[0-9]+:\na required result was an error: \"bad\"\n$");
}

}  // namespace
}  // namespace vespera
