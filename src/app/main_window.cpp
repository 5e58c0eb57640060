/*
 * Builds the main window in a single pass. The start URL is parsed, a builder gathers the title,
 * page script, navigation policy and sizes, and the build is attempted once. The first failure,
 * from the parser or the builder, is returned as the error.
 */
#include "app/main_window.h"

#include <string>
#include <utility>

#include "app/main_window_settings.h"
#include "app/navigation_policy.h"
#include "app/page_script.h"
#include "shell/window_builder.h"

namespace vespera::app {

Result<void> build_main_window_from(const shell::App& app, std::string_view startUrlText) {
    // The policy owns its handle, so it is given a clone, moved in below, rather than a reference
    // into `app`.
    shell::ShellHandle handle = app.handle().clone();
    Result<ParsedUrl> startUrl = parse_url(startUrlText);
    if (!startUrl.ok()) return std::move(startUrl).error();

    shell::WebviewWindowBuilder builder(app, std::string(MAIN_WINDOW_LABEL),
                                        shell::WebviewUrl::external(std::move(startUrl).value()));
    builder.title(std::string(MAIN_WINDOW_TITLE))
        .initialization_script(page_script())
        .on_navigation(MainWindowPolicy(std::move(handle)))
        .inner_size(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT)
        .min_inner_size(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT)
        .center();
    Result<shell::BuiltWindow> built = builder.build();
    if (!built.ok()) return std::move(built).error();
    // The shell owns the window and its web view from here on; our handles go with `built`.
    return success();
}

Result<void> build_main_window(const shell::App& app) { return build_main_window_from(app, START_URL); }

}  // namespace vespera::app
