#pragma once
// The URL-launching plug-in: its state, its record, and how the program reaches the state.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/handle.h"
#include "shell/plugin.h"

namespace vespera::shell {

inline constexpr std::string_view OPENER_PLUGIN_NAME = "opener";

struct OpenerState {
    // The launcher program (absolute path) and its leading arguments; "--" and the URL follow.
    std::vector<std::string> launcher;
};

// Finds the URL-launching plug-in's state in the shell's typed state; the shell stops the
// application (fatal error) if it is missing.
const OpenerState& lookup_opener_state(const ShellHandle& handle);

// The plug-in record: name "opener", the given page script, the commands "open_url",
// "open_path" and "reveal_item_in_dir", a state set-up that stores OpenerState{launcher}, no
// navigation hook of its own (every navigation allowed) and hooks that do nothing.
Plugin make_opener_plugin(std::string pageScript, std::vector<std::string> launcher);

// The commands' work, for tests: each returns the reply the page's call settles with.
// open_url: {"url": text, "with"?: text}; refused unless the call's grants' scope allows it.
CommandReply opener_open_url(const ShellHandle& shell, const CommandCall& call);
// open_path: {"path": absolute path, "with"?: text}.
CommandReply opener_open_path(const ShellHandle& shell, const CommandCall& call);
// reveal_item_in_dir: {"path": absolute path} or {"paths": [...]}: opens each item's folder.
CommandReply opener_reveal_item_in_dir(const ShellHandle& shell, const CommandCall& call);

}  // namespace vespera::shell
