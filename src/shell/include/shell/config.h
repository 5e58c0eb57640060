#pragma once
// The shell's configuration, assembled before the build.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/handle.h"
#include "shell/plugin.h"

namespace vespera::shell {

// The operating-system name the bridge script tells pages.
inline constexpr std::string_view OS_NAME = "linux";

// The channel plug-in, which streams data to pages, and its fetch command.
inline constexpr std::string_view CHANNEL_PLUGIN_NAME = "__vespera_channel__";
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__vespera_channel__|fetch";

inline constexpr std::size_t BRIDGE_KEY_BYTES = 16;
inline constexpr std::size_t BRIDGE_KEY_LENGTH = 20;  // Z85 characters

using SetupHook = std::function<Result<void>(const App&)>;

struct ShellConfig {
    std::string bridgeKey;      // this run's key; pages' calls must carry it
    std::string bridgeScript;   // the command transport, filled in with the OS name, fetch command and key
    CommandHandler commandHandler;  // the application's commands; the default handles none
    SetupHook setupHook;            // runs once when the loop is ready; the default succeeds
    std::vector<Plugin> plugins;    // in registration order
    bool defaultMenuEnabled = true;
    bool activateAtLaunch = true;
    std::vector<std::string> args;  // the process arguments (recorded, read by nothing)
};

// Draws the bridge key: 16 bytes from getentropy (at most 256 per request), Z85-encoded.
Result<std::string> draw_bridge_key();

// Bytes from getentropy, in requests of at most 256 bytes.
Result<void> fill_from_entropy(std::span<std::uint8_t> out);

// The transport script with its three values filled in (each written as a JS string literal).
std::string fill_bridge_script(std::string_view osName, std::string_view fetchCommand, std::string_view key);

// The configuration with the shell's defaults and the given key.
ShellConfig make_config_with_key(std::string key);

// The configuration with the shell's defaults and a fresh key; an entropy failure is fatal
// (the generic required-result report).
ShellConfig make_default_config();

// Makes `hook` the setup step, replacing the default.
void set_setup_hook(ShellConfig& config, SetupHook hook);

}  // namespace vespera::shell
