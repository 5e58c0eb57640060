/*
 * Takes the process from its entry to the shell's event loop. process_main prepares the process
 * and records the arguments, which run_app then copies into the configuration. The application
 * context is built on a thread of its own and handed over through a shared slot once that thread
 * is joined. A failed step ends in fatal_error.
 */
#include "app/run_app.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "config/app_context.h"
#include "platform/fatal.h"
#include "shell/backend.h"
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
    // The thread's closure held the other reference, so a count of 1 shows that it is gone and
    // nothing else can reach the slot during the move.
    if (slot.use_count() != 1) fatal_error("the context result slot is still shared after the join");
    if (!slot->context) fatal_error("the context thread stored no context");
    AppContext context = std::move(*slot->context);
    slot->context.reset();
    return context;
}

AppContext obtain_app_context() {
    AssetTable assets;
    auto slot = std::make_shared<ContextSlot>();
    // The closure is mutable so that the captured table can be moved on into build_app_context.
    auto thread = shell::spawn_native_thread(CONTEXT_THREAD_STACK, std::string(CONTEXT_THREAD_NAME),
                                             [slot, assets = std::move(assets)]() mutable {
                                                 slot->context.emplace(build_app_context(std::move(assets)));
                                             });
    if (!thread) fatal_error("unable to create thread with 8MiB stack: " + thread.error().debug());
    // The slot has no lock; the join is what makes the thread's write visible here.
    if (auto joined = shell::join_native_thread(*thread); !joined) {
        fatal_error("failed to join thread: " + joined.error().debug());
    }
    // Moved, not copied: a copy would raise the count to 2 and fail the check in
    // take_context_result.
    return take_context_result(std::move(slot));
}

}  // namespace

void run_app() {
    shell::ShellConfig config = shell::make_default_config();
    config.args = recorded_arguments();
    add_opener_plugin(config);
    shell::set_setup_hook(config, [](const shell::App& app) { return build_main_window(app); });
    AppContext context = obtain_app_context();
    auto built = shell::build_shell(std::move(config), std::move(context), shell::make_backend());
    if (!built) fatal_error("Vespera could not start: " + built.error().debug());
    std::shared_ptr<shell::Runtime> runtime = std::move(built).value();
    // run_app is declared [[noreturn]], so control must not come back from this call.
    runtime->run_event_loop();
}

int process_main(int argc, char** argv) {
    // Comes first, so that a file opened later cannot land on descriptor 0, 1 or 2.
    reopen_closed_standard_descriptors();
    ignore_sigpipe();
    shell::install_stack_overflow_guard();
    shell::name_current_thread("main");
    auto& arguments = recorded_arguments();
    // A null entry becomes an empty string, since std::string cannot be built from a null pointer;
    // later arguments keep their positions.
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    run_app();
}

}  // namespace vespera::app
