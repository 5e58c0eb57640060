/*
 * Builds the shell's starting configuration around a random key. Entropy is encoded as Z85 text,
 * and the same key goes both into the bridge script and into bridgeKey, so the two must be set
 * together. The handler and the setup hook start as stand-alone defaults that do nothing;
 * set_setup_hook replaces the latter.
 */
#include "shell/config.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/fatal.h"
#include "platform/z85.h"
#include "shell/thread.h"
#include "script_text.h"

namespace vespera::shell {
namespace scripts {
extern const std::string_view TRANSPORT_JS;
}

namespace {

constexpr std::size_t MAX_ENTROPY_REQUEST = 256;

}  // namespace

Result<void> fill_from_entropy(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        // getentropy refuses requests above 256 bytes, so 600 bytes are drawn as 256, 256 and 88.
        // On failure the earlier pieces stay filled.
        std::size_t n = std::min(out.size(), MAX_ENTROPY_REQUEST);
        if (::getentropy(out.data(), n) != 0) return os_error(errno);
        out = out.subspan(n);
    }
    return success();
}

Result<std::string> draw_bridge_key() {
    std::array<std::uint8_t, BRIDGE_KEY_BYTES> bytes{};
    if (auto filled = fill_from_entropy(bytes); !filled) return std::move(filled).error();
    // BRIDGE_KEY_BYTES has to be a multiple of 4, or the encoder returns an error here.
    return z85_encode(bytes);
}

std::string fill_bridge_script(std::string_view osName, std::string_view fetchCommand, std::string_view key) {
    std::string script(scripts::TRANSPORT_JS);
    replace_all(script, "__VESPERA_OS_NAME__", js_string(osName));
    replace_all(script, "__VESPERA_FETCH_COMMAND__", js_string(fetchCommand));
    replace_all(script, "__VESPERA_INVOKE_KEY__", js_string(key));
    return script;
}

ShellConfig make_config_with_key(std::string key) {
    ShellConfig config;
    // The script must be filled first, because the next line moves the key away.
    config.bridgeScript = fill_bridge_script(OS_NAME, CHANNEL_FETCH_COMMAND, key);
    config.bridgeKey = std::move(key);
    // The default handler handles no command.
    config.commandHandler = [](const ShellHandle&, const CommandCall&) -> std::optional<CommandJob> {
        return std::nullopt;
    };
    config.setupHook = [](const App&) { return success(); };
    config.defaultMenuEnabled = true;
    config.activateAtLaunch = true;
    return config;
}

ShellConfig make_default_config() { return make_config_with_key(require(draw_bridge_key())); }

void set_setup_hook(ShellConfig& config, SetupHook hook) { config.setupHook = std::move(hook); }

}  // namespace vespera::shell
