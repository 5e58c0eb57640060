/*
 * Refuses the two reserved plug-in names and keeps a list unique by name: a newly registered
 * plug-in replaces its namesake and goes to the end.
 */
#include "shell/plugin.h"

#include <algorithm>

namespace vespera::shell {

Result<void> check_plugin_name(std::string_view name) {
    if (name == RESERVED_PLUGIN_CORE || name == SHELL_NAME) {
        return make_error("ReservedName", "the plug-in name \"" + std::string(name) + "\" is reserved");
    }
    return success();
}

void register_plugin(std::vector<Plugin>& plugins, Plugin plugin) {
    std::erase_if(plugins, [&](const Plugin& p) { return p.name == plugin.name; });
    plugins.push_back(std::move(plugin));
}

}  // namespace vespera::shell
