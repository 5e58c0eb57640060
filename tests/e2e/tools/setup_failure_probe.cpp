// Starts the shell the way run_app does, but with a setup step that fails, so that the
// end-to-end tests can see how the shell reports a failed setup step.
#include <memory>
#include <utility>

#include "app/run_app.h"
#include "config/app_context.h"
#include "config/assets.h"
#include "platform/fatal.h"
#include "platform/result.h"
#include "shell/backend.h"
#include "shell/config.h"
#include "shell/handle.h"
#include "shell/runtime.h"
#include "shell/thread.h"

int main() {
    vespera::shell::name_current_thread("main");
    vespera::shell::ShellConfig config = vespera::shell::make_default_config();
    vespera::app::add_opener_plugin(config);
    vespera::shell::set_setup_hook(config, [](const vespera::shell::App&) -> vespera::Result<void> {
        return vespera::make_error("SetupProbe", "the probe's setup step failed");
    });
    auto built = vespera::shell::build_shell(std::move(config), vespera::build_app_context(vespera::AssetTable{}),
                                             vespera::shell::make_backend());
    if (!built) vespera::fatal_error("Vespera could not start: " + built.error().debug());
    std::shared_ptr<vespera::shell::Runtime> runtime = std::move(built).value();
    runtime->run_event_loop();
}
