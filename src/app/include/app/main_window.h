#pragma once
// The program's one window: the hosted application in a web view, with its page script and the
// navigation policy.

#include <string_view>

#include "platform/result.h"
#include "shell/handle.h"

namespace vespera::app {

// The setup step: builds the window labelled "main" showing START_URL. An error carries the
// URL parser's text; the shell then stops the application with it.
Result<void> build_main_window(const shell::App& app);

// The same with the start URL given as text, so that a test can make the parse fail.
Result<void> build_main_window_from(const shell::App& app, std::string_view startUrlText);

}  // namespace vespera::app
