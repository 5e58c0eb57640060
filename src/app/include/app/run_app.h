#pragma once
// The program's start: the process entry and run_app.

#include <cstddef>
#include <string_view>

#include "shell/config.h"

namespace vespera::app {

// The context thread's name (Linux keeps 15 bytes of a thread name).
inline constexpr std::string_view CONTEXT_THREAD_NAME = "build-context";
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

// Configures the shell, adds the URL-launching plug-in, installs build_main_window as the setup
// step, obtains the AppContext from the context thread and runs the shell. Never returns.
[[noreturn]] void run_app();

// Prepares the process (standard descriptors, SIGPIPE, stack-overflow guard, thread name,
// application name), records the arguments and calls run_app.
int process_main(int argc, char** argv);

// The steps, for tests.

// Reopens each closed descriptor of 0, 1 and 2 on "/dev/null"; aborts if it cannot be opened.
void reopen_closed_standard_descriptors();
// Ignores SIGPIPE; a failure is fatal.
void ignore_sigpipe();
// Checks the plug-in's name against the reserved ones ("valid plugin: " + the error's debug form
// is fatal) and registers it.
void register_checked_plugin(shell::ShellConfig& config, shell::Plugin plugin);
// Builds the URL-launching plug-in record with the build's launcher and registers it, checked.
void add_opener_plugin(shell::ShellConfig& config);

}  // namespace vespera::app
