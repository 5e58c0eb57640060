// The steps of the start that need no back end, apart from run_app itself, so that a test can
// link them without one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_app.h"
#include "config/build_settings.h"
#include "platform/fatal.h"
#include "shell/opener.h"
#include "shell/plugin_scripts.h"

namespace vespera::app {

void reopen_closed_standard_descriptors() {
    int first = -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (first == -1) {
            // The lowest free descriptor is `fd` itself: the ones below it are open by now.
            first = ::open("/dev/null", O_RDWR);
            if (first == -1) std::abort();
            if (first != fd) {
                if (::dup2(first, fd) == -1) std::abort();
                ::close(first);
                first = fd;
            }
        } else if (::dup2(first, fd) == -1) {
            std::abort();
        }
    }
}

void ignore_sigpipe() {
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) fatal_error("fatal runtime error: failed to ignore SIGPIPE");
}

void register_checked_plugin(shell::ShellConfig& config, shell::Plugin plugin) {
    if (auto valid = shell::check_plugin_name(plugin.name); !valid) fatal_error("valid plugin: " + valid.error().debug());
    shell::register_plugin(config.plugins, std::move(plugin));
}

void add_opener_plugin(shell::ShellConfig& config) {
    std::vector<std::string> launcher(build_settings::LAUNCHER.begin(), build_settings::LAUNCHER.end());
    register_checked_plugin(config,
                            shell::make_opener_plugin(std::string(shell::plugin_script("opener")), std::move(launcher)));
}

}  // namespace vespera::app
