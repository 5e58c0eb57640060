#pragma once
// The URL-launching plug-in's state, and how the program reaches it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/handle.h"

namespace vespera::shell {

struct OpenerState {
    // The launcher program (absolute path) and its leading arguments; "--" and the URL follow.
    std::vector<std::string> launcher;
};

// Finds the URL-launching plug-in's state in the shell's typed state; the shell stops the
// application (fatal error) if it is missing.
const OpenerState& lookup_opener_state(const ShellHandle& handle);

}  // namespace vespera::shell
