#pragma once
// Running the system's launcher: never through a shell, the URL always one argument of its own.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vespera::shell {

// Runs argv[0] (an absolute path) with argv[1..] as its arguments, standard input, output and
// error on the null device, and waits for it. A failure to start, a signal or a non-zero exit
// status is an error value.
Result<void> run_command_and_wait(std::span<const std::string> argv);

// launcher + "--" + text; with an application named, asks for that application (unused here).
Result<void> open_url_with_system(std::span<const std::string> launcher, std::string text,
                                  std::optional<std::string> application);

}  // namespace vespera::shell
