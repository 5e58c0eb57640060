// Starts the shell exactly as the program does, but with a setup step that fails, so that the
// end-to-end tests can see the shell's report of a failed setup step.
#include <pthread.h>

#include <utility>

#include "config/app_context.h"
#include "config/assets.h"
#include "platform/result.h"
#include "shell/config.h"
#include "shell/handle.h"
#include "shell/runtime.h"

int main() {
    pthread_setname_np(pthread_self(), "main");
    vespera::shell::ShellConfig config = vespera::shell::make_default_config();
    vespera::shell::set_setup_hook(config, [](const vespera::shell::App&) -> vespera::Result<void> {
        return vespera::make_error("SetupProbe", "the probe's setup step failed");
    });
    vespera::AppContext context = vespera::build_app_context(vespera::AssetTable{});
    vespera::shell::run_shell(std::move(config), std::move(context));
}
