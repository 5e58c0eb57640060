/*
 * Opens URLs and local paths, or shows items in their folders, by handing a target to the system
 * launcher. make_opener_plugin wires this up: setup puts the launcher into the shell's state
 * store, and the command hook maps a command name to one of three functions and wraps it in a job.
 * Those functions check their arguments and end in launch, which reads the stored launcher, so
 * setup has to run before a job does. URLs are checked against the access-control scope, paths
 * against the file system.
 */
#include "shell/opener.h"

#include <sys/stat.h>

#include "platform/fatal.h"
#include "shell/launch.h"
#include "shell/runtime.h"

namespace vespera::shell {

// Missing state is fatal rather than an error result, so callers use the reference without a
// check. It refers to the object inside the state store and is not a copy.
const OpenerState& lookup_opener_state(const ShellHandle& handle) {
    const auto* state = handle.runtime().state().try_get<OpenerState>();
    if (state == nullptr) {
        fatal_error("state not managed: the URL-launching plug-in's state is not in the shell's state store");
    }
    return *state;
}

namespace {

// The optional "with" argument: none when absent or null.
Result<std::optional<std::string>> with_argument(const JsonValue& args, std::string_view command) {
    // The outer Result reports a wrong type, the inner optional reports absence: {} and {"with":
    // null} give an empty optional, {"with": 3} gives an error.
    if (!args.is_object() || !args.contains("with") || args["with"].is_null()) return std::optional<std::string>{};
    if (!args["with"].is_string()) {
        return make_error("InvalidArgs", "invalid args `with` for command `" + std::string(command) + "`: expected a string");
    }
    return std::optional<std::string>(args["with"].get<std::string>());
}

// Arguments that are no object, an absent key and a value of another type all give the same error.
// The key is tested before it is indexed, because reading an absent key of a const JSON object is
// not allowed. An empty string passes.
Result<std::string> string_argument(const JsonValue& args, std::string_view name, std::string_view command) {
    if (!args.is_object() || !args.contains(name) || !args[std::string(name)].is_string()) {
        return make_error("InvalidArgs", "invalid args `" + std::string(name) + "` for command `" +
                                             std::string(command) + "`: expected a string");
    }
    return args[std::string(name)].get<std::string>();
}

// The text is checked before the file system is asked. A NUL byte has to be refused because
// c_str() ends there for stat: "/tmp", NUL, "x" would be tested as "/tmp" while the string itself
// holds more. stat follows symbolic links, so a dangling link counts as missing.
Result<void> existing_absolute_path(const std::string& path) {
    struct stat info {};
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        return make_error("InvalidPath", "not an absolute path: " + path);
    }
    if (::stat(path.c_str(), &info) != 0) return make_error("InvalidPath", "no such file or folder: " + path);
    return success();
}

// Trailing slashes are skipped first, so "/home/a/b/" finds the slash before "b" at index 7 and
// gives "/home/a". "/etc" and "///" both give "/".
std::string parent_folder(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    auto slash = path.rfind('/', end);
    if (slash == 0 || slash == std::string::npos) return "/";
    return path.substr(0, slash);
}

// Last step shared by the three commands. Success carries a JSON null; a launcher error becomes
// the text of the failure reply.
CommandReply launch(const ShellHandle& shell, std::string target, std::optional<std::string> with) {
    const auto& state = lookup_opener_state(shell);
    auto opened = open_url_with_system(state.launcher, std::move(target), std::move(with));
    if (!opened) return CommandReply::failure(opened.error().text);
    return CommandReply::success(nullptr);
}

}  // namespace

// The access check is run here for its grants: CommandCall does not carry them, and the URL scope
// is built from the grants that apply to this window, web view and origin.
CommandReply opener_open_url(const ShellHandle& shell, const CommandCall& call) {
    auto url = string_argument(call.args, "url", "open_url");
    if (!url) return CommandReply::failure(url.error().text);
    auto with = with_argument(call.args, "open_url");
    if (!with) return CommandReply::failure(with.error().text);

    Runtime& runtime = shell.runtime();
    const AccessControl& acl = runtime.context().accessControl;
    const ParsedUrl* frontend = frontend_source_url(runtime.context().configuration.build);
    bool ownPage = false;
    // A page address that cannot be parsed leaves ownPage false, so the call is then judged as not
    // coming from the shell's own page.
    if (auto page = parse_url(call.pageUrl)) {
        ShellFacts facts{runtime.bridge_key(), {}, OWN_PAGE_PROTOCOL_URL, CHANNEL_FETCH_COMMAND};
        ownPage = is_own_page(*page, frontend, facts);
    }
    AccessCheck access = check_command_access(acl, runtime.acl_lock(), "plugin:opener|open_url", call.windowLabel,
                                              call.webviewLabel, CallOrigin{ownPage, call.pageUrl});
    // Without grants the span stays empty and the scope is built from the access-control data
    // alone.
    std::span<const ResolvedGrant> grants;
    if (access.grants) grants = *access.grants;
    OpenerUrlScope scope = opener_scope_for_call(acl, grants);
    // The view points into the string held by `with`, so `with` must not be moved from or changed
    // before the scope check is done.
    std::optional<std::string_view> withView;
    if (*with) withView = **with;
    if (auto allowed = check_open_url_scope(scope, *url, withView); !allowed) {
        return CommandReply::failure(allowed.error().text);
    }
    return launch(shell, *url, *with);
}

CommandReply opener_open_path(const ShellHandle& shell, const CommandCall& call) {
    auto path = string_argument(call.args, "path", "open_path");
    if (!path) return CommandReply::failure(path.error().text);
    auto with = with_argument(call.args, "open_path");
    if (!with) return CommandReply::failure(with.error().text);
    if (auto exists = existing_absolute_path(*path); !exists) return CommandReply::failure(exists.error().text);
    return launch(shell, *path, *with);
}

// Accepts either an array "paths" or a single "path"; a "paths" value that is no array is passed
// over and "path" is read instead.
CommandReply opener_reveal_item_in_dir(const ShellHandle& shell, const CommandCall& call) {
    std::vector<std::string> paths;
    if (call.args.is_object() && call.args.contains("paths") && call.args["paths"].is_array()) {
        for (const auto& item : call.args["paths"]) {
            if (!item.is_string()) {
                return CommandReply::failure("invalid args `paths` for command `reveal_item_in_dir`: expected strings");
            }
            paths.push_back(item.get<std::string>());
        }
    } else {
        auto path = string_argument(call.args, "path", "reveal_item_in_dir");
        if (!path) return CommandReply::failure(path.error().text);
        paths.push_back(*path);
    }
    if (paths.empty()) return CommandReply::failure("reveal_item_in_dir needs at least one path");
    // All paths are checked before the first launch, so one bad path at the end of the list means
    // that no folder is opened. A launch that fails later ends the loop with the earlier folders
    // already opened.
    for (const auto& path : paths) {
        if (auto exists = existing_absolute_path(path); !exists) return CommandReply::failure(exists.error().text);
    }
    // The desktop's file manager is asked to show each item's folder.
    for (const auto& path : paths) {
        if (auto opened = launch(shell, parent_folder(path), std::nullopt); !opened.ok) return opened;
    }
    return CommandReply::success(nullptr);
}

Plugin make_opener_plugin(std::string pageScript, std::vector<std::string> launcher) {
    Plugin plugin;
    plugin.name = std::string(OPENER_PLUGIN_NAME);
    plugin.pageScript = std::move(pageScript);
    plugin.onCommand = [](const ShellHandle& shell, const CommandCall& call) -> std::optional<CommandJob> {
        using Work = CommandReply (*)(const ShellHandle&, const CommandCall&);
        Work work = nullptr;
        if (call.command == "open_url") work = opener_open_url;
        else if (call.command == "open_path") work = opener_open_path;
        else if (call.command == "reveal_item_in_dir") work = opener_reveal_item_in_dir;
        // An empty result tells Runtime::dispatch that the command is unknown, and the page gets
        // the command-not-found text.
        if (work == nullptr) return std::nullopt;
        // The job runs later on a worker thread, after this call has returned, so it holds its own
        // copies of the shell handle and the call.
        return CommandJob([shell, call, work] { return work(shell, call); });
    };
    plugin.setup = [launcher = std::move(launcher)](const App& app, const JsonValue&) -> Result<void> {
        app.runtime().state().manage(OpenerState{launcher});
        return success();
    };
    return plugin;
}

}  // namespace vespera::shell
