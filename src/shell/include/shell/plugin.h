#pragma once
// The plug-in record, and the commands that reach plug-ins through the bridge.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_control.h"
#include "platform/result.h"
#include "platform/url.h"
#include "shell/drag.h"
#include "shell/handle.h"
#include "shell/navigation.h"

namespace vespera::shell {

// One call that access control has let through to a handler.
struct CommandCall {
    std::string command;       // the command name ("open_url"); for the application the whole text
    JsonValue args;            // the call's arguments (an object, or null)
    std::string windowLabel;   // the calling window and web view
    std::string webviewLabel;
    std::string pageUrl;       // the calling page's address as the shell saw it
};

// What a handled command answers: a JSON value, or an error text the page's call fails with.
struct CommandReply {
    bool ok = true;
    JsonValue value;  // ok: the result; otherwise a JSON string with the error text

    static CommandReply success(JsonValue v) { return {true, std::move(v)}; }
    static CommandReply failure(std::string text) { return {false, JsonValue(std::move(text))}; }
};

// The work of one handled command; it runs on the shell's asynchronous runtime.
using CommandJob = std::function<CommandReply()>;

// A command handler tells for each call whether it handles it: none means "Command X not found".
// It must not block; the returned job does the work.
using CommandHandler = std::function<std::optional<CommandJob>(const ShellHandle&, const CommandCall&)>;

// A page load as the plug-ins' page-load hooks see it.
struct PageLoad {
    enum class Stage { Started, Finished };
    Stage stage = Stage::Started;
    std::string webviewLabel;
    std::string url;
};

// Events of the run as the plug-ins' event hooks see them.
struct RunEvent {
    enum class Kind { Ready, ExitRequested, Exit, LoopDestroyed };
    Kind kind = Kind::Ready;
};

// A plug-in. Every hook may be empty: an empty navigation hook allows, the others do nothing.
struct Plugin {
    std::string name;
    std::string pageScript;  // injected at document start, top level only, in a function scope of its own
    CommandHandler onCommand;
    // The state set-up: receives the plug-in's entry of pluginSettings (null when there is none).
    std::function<Result<void>(const App&, const JsonValue& settings)> setup;
    std::function<NavigationDecision(std::string_view webviewLabel, const ParsedUrl&)> onNavigation;
    std::function<void(const PageLoad&)> onPageLoad;
    std::function<void(const RunEvent&)> onEvent;
    std::function<void(std::string_view windowLabel)> onWindowReady;
    std::function<void(std::string_view webviewLabel)> onWebviewReady;
    std::function<void(const DragEvent&)> onDrop;
    std::vector<std::string> uriSchemes;  // custom protocols the plug-in registers
};

// The two names no plug-in may take: "core" and the shell's own.
inline constexpr std::string_view RESERVED_PLUGIN_CORE = "core";
inline constexpr std::string_view SHELL_NAME = "vespera-shell";

// Fails with a "ReservedName" error naming the name when it is reserved.
Result<void> check_plugin_name(std::string_view name);

// A plug-in of the same name is removed first; the new one is appended, so registration order
// is initialisation order.
void register_plugin(std::vector<Plugin>& plugins, Plugin plugin);

}  // namespace vespera::shell
