/*
 * Holds the page scripts of five plug-ins in one table and finds a script by plug-in name. A name
 * without an entry gives an empty view, which the runtime treats as having no page script.
 */
#include "shell/plugin_scripts.h"

#include <array>

namespace vespera::shell {

// Embedded by plugin_scripts.cmake from scripts/plugin_*.js.
namespace scripts {
// The extern is needed: a const at namespace scope otherwise has internal linkage and would not
// refer to the embedded definition.
extern const std::string_view PLUGIN_OPENER_LINKS_JS;
extern const std::string_view PLUGIN_PATH_CONSTANTS_JS;
extern const std::string_view PLUGIN_EVENT_LISTENER_REMOVAL_JS;
extern const std::string_view PLUGIN_WINDOW_DRAG_REGIONS_JS;
extern const std::string_view PLUGIN_WEBVIEW_PRINT_JS;
}  // namespace scripts

std::span<const PluginScript> plugin_scripts() {
    // Built on first use: the embedded views are other translation units' constants.
    static const std::array<PluginScript, 5> table{{
        {"opener", scripts::PLUGIN_OPENER_LINKS_JS},
        {"path", scripts::PLUGIN_PATH_CONSTANTS_JS},
        {"event", scripts::PLUGIN_EVENT_LISTENER_REMOVAL_JS},
        {"window", scripts::PLUGIN_WINDOW_DRAG_REGIONS_JS},
        {"webview", scripts::PLUGIN_WEBVIEW_PRINT_JS},
    }};
    return table;
}

std::string_view plugin_script(std::string_view plugin) {
    for (const PluginScript& script : plugin_scripts()) {
        if (script.plugin == plugin) return script.source;
    }
    return {};
}

}  // namespace vespera::shell
