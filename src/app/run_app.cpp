#include "app/run_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "config/app_context.h"
#include "config/build_settings.h"
#include "platform/fatal.h"
#include "shell/backend.h"
#include "shell/opener.h"
#include "shell/plugin_scripts.h"
#include "shell/runtime.h"
#include "shell/thread.h"

namespace vespera::app {

namespace {

// The process arguments, recorded by process_main for the shell's state.
std::vector<std::string>& recorded_arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

// The context thread's result, shared by the two threads.
struct ContextSlot {
    std::optional<AppContext> context;
};

AppContext take_context_result(std::shared_ptr<ContextSlot> slot) {
    if (slot.use_count() != 1) fatal_error("the context result slot is still shared after the join");
    if (!slot->context) fatal_error("the context thread stored no context");
    AppContext context = std::move(*slot->context);
    slot->context.reset();
    return context;
}

AppContext obtain_app_context() {
    AssetTable assets;
    auto slot = std::make_shared<ContextSlot>();
    auto thread = shell::spawn_native_thread(CONTEXT_THREAD_STACK, std::string(CONTEXT_THREAD_NAME),
                                             [slot, assets = std::move(assets)]() mutable {
                                                 slot->context.emplace(build_app_context(std::move(assets)));
                                             });
    if (!thread) fatal_error("unable to create thread with 8MiB stack: " + thread.error().debug());
    if (auto joined = shell::join_native_thread(*thread); !joined) {
        fatal_error("failed to join thread: " + joined.error().debug());
    }
    return take_context_result(std::move(slot));
}

}  // namespace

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

void add_opener_plugin(shell::ShellConfig& config) {
    std::vector<std::string> launcher(build_settings::LAUNCHER.begin(), build_settings::LAUNCHER.end());
    shell::Plugin plugin = shell::make_opener_plugin(std::string(shell::plugin_script("opener")), std::move(launcher));
    if (auto valid = shell::check_plugin_name(plugin.name); !valid) fatal_error("valid plugin: " + valid.error().debug());
    shell::register_plugin(config.plugins, std::move(plugin));
}

void run_app() {
    shell::ShellConfig config = shell::make_default_config();
    config.args = recorded_arguments();
    add_opener_plugin(config);
    shell::set_setup_hook(config, [](const shell::App& app) { return build_main_window(app); });
    AppContext context = obtain_app_context();
    auto built = shell::build_shell(std::move(config), std::move(context), shell::make_backend());
    if (!built) fatal_error("Vespera could not start: " + built.error().debug());
    std::shared_ptr<shell::Runtime> runtime = std::move(built).value();
    runtime->run_event_loop();
}

int process_main(int argc, char** argv) {
    reopen_closed_standard_descriptors();
    ignore_sigpipe();
    shell::install_stack_overflow_guard();
    shell::name_current_thread("main");
    auto& arguments = recorded_arguments();
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    run_app();
}

}  // namespace vespera::app
