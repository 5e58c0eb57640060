/*
 * Works out the application's data, config, cache and log folders from environment variables.
 * resolve_app_paths checks the identifier, asks base_dir for each base folder and appends the
 * identifier; nothing is created on disk. The environment comes in as a function, so a caller can
 * supply its own lookup.
 */
#include "shell/paths.h"

#include <cstdlib>
#include <string>

namespace vespera::shell {

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // The view may lack a terminating zero, so it is copied for getenv. The result is copied
        // too, since a later environment change may invalidate the pointer.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, otherwise home + fallback.
Result<std::string> base_dir(const EnvLookup& env, std::string_view variable, std::string_view fallback) {
    // An empty or relative value is ignored, and HOME is needed only then.
    if (auto value = env(variable); value && !value->empty() && value->front() == '/') return *value;
    auto home = env("HOME");
    if (!home || home->empty() || home->front() != '/') {
        return make_error("UnknownPath", "the home folder is not known");
    }
    std::string dir = *home;
    if (dir.back() != '/') dir += '/';
    dir += fallback;
    return dir;
}

std::string join(std::string dir, std::string_view name) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    dir += name;
    return dir;
}

}  // namespace

Result<AppPaths> resolve_app_paths(std::string_view appIdentifier, const EnvLookup& env) {
    // The identifier must be one plain path component, or the joined folders would lie elsewhere.
    if (appIdentifier.empty() || appIdentifier == "." || appIdentifier == ".." ||
        appIdentifier.find('/') != std::string_view::npos || appIdentifier.find('\0') != std::string_view::npos) {
        return make_error("InvalidIdentifier", "the application identifier cannot name a folder: \"" +
                                                   std::string(appIdentifier) + "\"");
    }
    auto data = base_dir(env, "XDG_DATA_HOME", ".local/share");
    if (!data) return std::move(data).error();
    auto config = base_dir(env, "XDG_CONFIG_HOME", ".config");
    if (!config) return std::move(config).error();
    auto cache = base_dir(env, "XDG_CACHE_HOME", ".cache");
    if (!cache) return std::move(cache).error();
    AppPaths paths;
    paths.dataDir = join(*data, appIdentifier);
    paths.configDir = join(*config, appIdentifier);
    paths.cacheDir = join(*cache, appIdentifier);
    // With HOME "/home/a", no XDG variables and identifier "demo", this gives
    // "/home/a/.local/share/demo/logs".
    paths.logDir = join(paths.dataDir, "logs");
    return paths;
}

}  // namespace vespera::shell
