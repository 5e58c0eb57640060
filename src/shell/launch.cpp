// Starting the launcher with posix_spawn: no shell is involved, so every argument reaches the
// program exactly as given, whatever bytes it holds.
#include "shell/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vespera::shell {
namespace {

Error launch_error(std::string text) { return make_error("LaunchFailed", std::move(text)); }

std::string errno_text(int code) { return std::strerror(code); }

// Owns a posix_spawn_file_actions_t and a posix_spawnattr_t for one spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
        attrReady_ = posix_spawnattr_init(&attr_) == 0;
    }
    ~SpawnSetup() {
        if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
        if (attrReady_) posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child gets the null device on its standard streams, no other descriptor of ours
    // (the window's sockets and files stay private even where a library forgot O_CLOEXEC),
    // an empty signal mask (the event loop's threads block some) and the default action for
    // SIGPIPE, which this process ignores for itself.
    int prepare() {
        if (!actionsReady_ || !attrReady_) return ENOMEM;
        int rc = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
        if (rc != 0) return rc;

        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        rc = posix_spawnattr_setsigmask(&attr_, &none);
        if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &defaults);
        if (rc == 0) rc = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return rc;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attr_{};
    bool actionsReady_ = false;
    bool attrReady_ = false;
};

}  // namespace

Result<void> run_command_and_wait(std::span<const std::string> argv) {
    if (argv.empty()) return launch_error("no program to run");
    if (argv[0].empty() || argv[0].front() != '/') {
        return launch_error("the program must be given by its absolute path: " + argv[0]);
    }
    // A NUL byte would silently cut an argument short; the program would get another text.
    for (const std::string& arg : argv) {
        if (arg.find('\0') != std::string::npos) return launch_error("an argument holds a NUL byte");
    }

    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const std::string& arg : argv) cargv.push_back(const_cast<char*>(arg.c_str()));
    cargv.push_back(nullptr);

    SpawnSetup setup;
    if (int rc = setup.prepare(); rc != 0) return launch_error("cannot prepare the process: " + errno_text(rc));

    pid_t pid = -1;
    if (int rc = posix_spawn(&pid, cargv[0], setup.actions(), setup.attr(), cargv.data(), environ); rc != 0) {
        return launch_error("cannot start " + argv[0] + ": " + errno_text(rc));
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return launch_error("cannot wait for " + argv[0] + ": " + errno_text(errno));
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return success();
        return launch_error(argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status)));
    }
    if (WIFSIGNALED(status)) {
        return launch_error(argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    return launch_error(argv[0] + " ended abnormally");
}

Result<void> open_url_with_system(std::span<const std::string> launcher, std::string text,
                                  std::optional<std::string> application) {
    if (application) {
        return launch_error("opening with a named application is not supported by this launcher");
    }
    if (launcher.empty()) return launch_error("no launcher is configured");
    std::vector<std::string> argv(launcher.begin(), launcher.end());
    // "--" ends the launcher's options, so a URL text that begins with "-" stays a URL.
    argv.emplace_back("--");
    argv.push_back(std::move(text));
    return run_command_and_wait(argv);
}

}  // namespace vespera::shell
