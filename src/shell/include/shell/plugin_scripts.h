#pragma once
// The page scripts that belong to plug-ins: the URL-launching plug-in's link script and the
// core plug-ins' scripts (path constants, event-listener removal, drag regions, print). The
// shell injects each with its plug-in's record, after its own scripts, in registration order.

#include <span>
#include <string_view>

namespace vespera::shell {

struct PluginScript {
    std::string_view plugin;  // the plug-in's name: "opener", "path", "event", "window", "webview"
    std::string_view source;  // the script, a function scope of its own
};

// Every plug-in script, in the order the pages get them (the plug-ins' registration order).
std::span<const PluginScript> plugin_scripts();

// The script of the named plug-in; empty for a plug-in without one.
std::string_view plugin_script(std::string_view plugin);

}  // namespace vespera::shell
