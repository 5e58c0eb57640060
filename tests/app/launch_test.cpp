// Starting the launcher: arguments verbatim, null standard streams, nothing inherited that the
// launcher should not have, and the exit status waited for.
#include "shell/launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording_launcher.h"

namespace vespera::shell {
namespace {

using testing::LauncherCall;
using testing::RecordingLauncher;
using testing::TempDir;

// Each text must arrive as one argument behind "open" and "--", whatever it looks like. The text
// "--" therefore gives a call of "open", "--", "--", and the empty text still takes up an argument
// of its own.
TEST(Launch, ArgumentsArriveVerbatimAfterTheLeadingOnesAndTheSeparator) {
    RecordingLauncher recorder;
    const std::vector<std::string> texts = {
        "https://example.com/",
        "",
        "-n",
        "--",
        "a b\tc\nd",
        "'\"`$(touch x)`;|&<>*?~ \\",
        "\xff\xfe not UTF-8",
    };
    for (const std::string& text : texts) {
        EXPECT_TRUE(open_url_with_system(recorder.launcher(), text, std::nullopt).ok());
    }
    std::vector<LauncherCall> expected;
    for (const std::string& text : texts) expected.push_back({"open", "--", text});
    EXPECT_EQ(recorder.calls(), expected);
    // A shell evaluating the sixth text could run its touch command and leave a file x in the
    // working directory.
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(Launch, OutcomesAreErrorValues) {
    TempDir dir;
    testing::write_script(dir.path() / "ok", "exit 0\n");
    testing::write_script(dir.path() / "fails", "exit 7\n");
    // $$ is the script's own process id, so it ends by SIGKILL and leaves no exit status to
    // report.
    testing::write_script(dir.path() / "killed", "kill -9 $$\n");
    ::chmod((dir.path() / "ok").c_str(), 0755);
    // A newly created file has no execute bit, so the kernel refuses to run it although its first
    // line names an interpreter.
    std::ofstream(dir.path() / "not-executable") << "#!/bin/sh\n";
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        bool ok;
    };
    // The last two rows reuse the succeeding script, so only the argument can make them fail. The
    // NUL text needs its explicit length of 3, or the string would stop after "a". The large
    // argument is 1 << 20 = 1,048,576 bytes, above Linux's limit for a single argument.
    const Case table[] = {
        {"success", {(dir.path() / "ok").string()}, true},
        {"non-zero status", {(dir.path() / "fails").string()}, false},
        {"ended by a signal", {(dir.path() / "killed").string()}, false},
        {"no such program", {(dir.path() / "missing").string()}, false},
        {"not executable", {(dir.path() / "not-executable").string()}, false},
        {"relative path is not searched", {"true"}, false},
        {"empty command", {}, false},
        {"NUL inside an argument", {(dir.path() / "ok").string(), std::string("a\0b", 3)}, false},
        {"argument too large for the kernel", {(dir.path() / "ok").string(), std::string(1 << 20, 'x')}, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Result<void> result = run_command_and_wait(c.argv);
        EXPECT_EQ(result.ok(), c.ok);
        if (!result.ok()) {
            EXPECT_FALSE(result.error().text.empty());
        }
    }
}

TEST(Launch, NamedApplicationAndEmptyLauncherAreRefused) {
    RecordingLauncher recorder;
    // The recording launcher itself works, so only the named application can cause this refusal.
    EXPECT_FALSE(open_url_with_system(recorder.launcher(), "https://example.com/", std::string("firefox")).ok());
    EXPECT_FALSE(open_url_with_system({}, "https://example.com/", std::nullopt).ok());
    EXPECT_TRUE(recorder.calls().empty());
}

// What the child process finds: its standard streams, its other descriptors, its signals.
TEST(Launch, ChildGetsNullStreamsNoStrayDescriptorsAndDefaultSigpipe) {
    TempDir dir;
    const auto report = dir.path() / "report";
    // One line per open descriptor ("fd target").
    std::ofstream(dir.path() / "inspect.py") << R"(import os, sys
lines = []
for fd in sorted(os.listdir('/proc/self/fd'), key=int):
    try:
        lines.append(fd + ' ' + os.readlink('/proc/self/fd/' + fd))
    except OSError:
        pass  # the listing's own descriptor, closed by now
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
)";
    // A descriptor opened without close-on-exec, as a careless library might leave one.
    const int stray = ::open("/dev/zero", O_RDONLY);
    // Without an open stray descriptor the later check for leaks would pass while proving nothing.
    ASSERT_GE(stray, 0);
    // An ignored signal stays ignored across exec, whereas a handler is reset to the default.
    // SIG_IGN is therefore the setting a child could inherit.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);

    // Python ignores SIGPIPE itself, so the signal masks are read by a shell and grep.
    const auto signals = dir.path() / "signals";
    testing::write_script(dir.path() / "signals.sh",
                          "grep -E '^Sig(Ign|Blk):' /proc/self/status | cut -f2 > '" + signals.string() + "'\n");
    const std::vector<std::string> argv = {"/usr/bin/python3", (dir.path() / "inspect.py").string(), report.string()};
    // Both children run while the stray descriptor, the ignored SIGPIPE and the blocked SIGUSR1
    // are in place. Their results are asserted only after the restore, because a failing ASSERT
    // returns at once and would leave the altered signals to later tests.
    const Result<void> result = run_command_and_wait(argv);
    const std::vector<std::string> shellArgv = {(dir.path() / "signals.sh").string()};
    const Result<void> shellResult = run_command_and_wait(shellArgv);

    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ::close(stray);
    ASSERT_TRUE(result.ok()) << result.error().text;
    ASSERT_TRUE(shellResult.ok()) << shellResult.error().text;

    std::istringstream lines(testing::read_file(report));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0], "0 /dev/null");
    EXPECT_EQ(all[1], "1 /dev/null");
    EXPECT_EQ(all[2], "2 /dev/null");
    // Nothing beyond the standard streams.
    EXPECT_EQ(all.size(), 3u) << all.back();

    std::istringstream masks(testing::read_file(signals));
    std::string ignoredMask, blockedMask;
    std::getline(masks, blockedMask);  // SigBlk comes before SigIgn in /proc
    std::getline(masks, ignoredMask);
    ASSERT_FALSE(ignoredMask.empty());
    // The mask is hexadecimal, with signal n at bit n - 1. SIGPIPE is 13 on Linux, so bit 12
    // (0x1000) must be clear.
    EXPECT_EQ(std::stoull(ignoredMask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << ignoredMask;
    EXPECT_EQ(std::stoull(blockedMask, nullptr, 16), 0u) << "blocked in the child: " << blockedMask;
}

// The handler has to exist even though it does nothing: an ignored SIGALRM would not interrupt the
// wait, and the default action would end the test process.
void on_alarm(int) {}

// A signal that interrupts the wait must not end it early or lose the child's status.
TEST(Launch, WaitSurvivesInterruptingSignals) {
    TempDir dir;
    const auto done = dir.path() / "done";
    testing::write_script(dir.path() / "slow", "sleep 0.3\n: > '" + done.string() + "'\nexit 5\n");
    struct sigaction alarm {};
    alarm.sa_handler = on_alarm;  // no SA_RESTART: waitpid sees EINTR
    struct sigaction previous {};
    ::sigaction(SIGALRM, &alarm, &previous);
    // The first alarm comes after 20 ms and then one every 20 ms, so roughly fifteen land during
    // the script's 0.3 s sleep.
    itimerval every{{0, 20000}, {0, 20000}};
    ::setitimer(ITIMER_REAL, &every, nullptr);

    const std::vector<std::string> argv = {(dir.path() / "slow").string()};
    const Result<void> result = run_command_and_wait(argv);

    // The timer is stopped before the old handler returns, since a late alarm could otherwise meet
    // the default action and kill the process.
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    ASSERT_FALSE(result.ok());
    // The script's own exit status in the message shows that the interrupted waits were resumed
    // until the child was reaped.
    EXPECT_NE(result.error().text.find("status 5"), std::string::npos) << result.error().text;
    EXPECT_TRUE(std::filesystem::exists(done));
}

}  // namespace
}  // namespace vespera::shell
