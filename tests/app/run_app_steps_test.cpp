// The process-preparing steps of the start, each run in a child process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "app/run_app.h"
#include "config/build_settings.h"
#include "shell/plugin_scripts.h"

namespace vespera::app {
namespace {

// Runs `body` in a child; its exit status is the result (0 when every check held).
int in_child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool is_dev_null(int fd) {
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || ::stat("/dev/null", &b) != 0) return false;
    return S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}

TEST(ProcessEntry, ClosedStandardDescriptorsAreReopenedOnDevNull) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}, {}};
    for (const auto& closed : cases) {
        int status = in_child([&closed] {
            // The lowest free descriptor above the three, before the step.
            int spare = ::open("/dev/null", O_RDONLY);
            ::close(spare);
            for (int fd : closed) ::close(fd);
            reopen_closed_standard_descriptors();
            for (int fd = 0; fd <= 2; ++fd) {
                bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                if (::fcntl(fd, F_GETFD) == -1) return 10 + fd;
                if (wasClosed && !is_dev_null(fd)) return 20 + fd;
                if (wasClosed && fd > 0 && ::write(fd, "x", 1) != 1) return 30 + fd;
            }
            // Nothing beyond the three was left open by the step.
            int next = ::open("/dev/null", O_RDONLY);
            return next == spare ? 0 : 40;
        });
        std::string names;
        for (int fd : closed) names += std::to_string(fd) + " ";
        EXPECT_EQ(status, 0) << "closed: " << names;
    }
}

TEST(ProcessEntry, AWriteToAGonePipeIsAnError) {
    int status = in_child([] {
        ignore_sigpipe();
        int fds[2];
        if (::pipe(fds) != 0) return 2;
        ::close(fds[0]);
        ssize_t n = ::write(fds[1], "x", 1);
        return n == -1 && errno == EPIPE ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST(AddOpenerPlugin, RegistersTheOpenerWithTheBuildsLauncher) {
    shell::ShellConfig config = shell::make_config_with_key("0123456789abcdefghij");
    add_opener_plugin(config);
    add_opener_plugin(config);  // the same name is replaced
    ASSERT_EQ(config.plugins.size(), 1u);
    EXPECT_EQ(config.plugins[0].name, "opener");
    EXPECT_EQ(config.plugins[0].pageScript, shell::plugin_script("opener"));
}

TEST(AddOpenerPluginDeathTest, AReservedNameStopsTheStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    shell::ShellConfig config = shell::make_config_with_key("0123456789abcdefghij");
    shell::Plugin core;
    core.name = "core";
    EXPECT_DEATH(register_checked_plugin(config, core),
                 "\nvalid plugin: ReservedName\\(\"the plug-in name \\\\\"core\\\\\" is reserved\"\\)\n");
}

}  // namespace
}  // namespace vespera::app
