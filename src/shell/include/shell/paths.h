#pragma once
// The application's own folders, named after appIdentifier under the XDG base folders.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vespera::shell {

// Reads an environment variable; tests give their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

struct AppPaths {
    std::string dataDir;    // $XDG_DATA_HOME/<id>    (default ~/.local/share/<id>)
    std::string configDir;  // $XDG_CONFIG_HOME/<id>  (default ~/.config/<id>)
    std::string cacheDir;   // $XDG_CACHE_HOME/<id>   (default ~/.cache/<id>)
    std::string logDir;     // $XDG_DATA_HOME/<id>/logs
};

// Relative or empty XDG values are ignored, as the XDG rules say. Fails without a home folder,
// or when the identifier is empty, ".", ".." or holds "/".
Result<AppPaths> resolve_app_paths(std::string_view appIdentifier, const EnvLookup& env);

}  // namespace vespera::shell
