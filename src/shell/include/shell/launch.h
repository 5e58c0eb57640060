#pragma once
// Running the system's launcher: never through a shell, the URL always one argument of its own.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vespera::shell {

// Runs argv[0] (an absolute path; no search, no shell) with argv[1..] as its arguments, each
// exactly as given, standard input, output and error on the null device, no other descriptor
// of this process, and waits for it. A failure to start (an argument holding a NUL byte or
// too long for the kernel included), a signal or a non-zero exit status is an error value.
Result<void> run_command_and_wait(std::span<const std::string> argv);

// Runs launcher + "--" + text. Naming an application is not supported by the launchers this
// program uses ("gio open", "open" without "-a"): it is an error value, and nothing runs.
Result<void> open_url_with_system(std::span<const std::string> launcher, std::string text,
                                  std::optional<std::string> application);

}  // namespace vespera::shell
