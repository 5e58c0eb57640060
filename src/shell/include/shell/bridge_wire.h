#pragma once
// The bridge's wire forms, independent of any toolkit: what the transports parse out of a
// page's request and how answers go back over the message port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.h"

namespace vespera::shell {

inline constexpr std::string_view BRIDGE_SCHEME = "vespera-ipc";
inline constexpr std::string_view BRIDGE_KEY_HEADER = "Vespera-Invoke-Key";
inline constexpr std::string_view MESSAGE_PORT_NAME = "vesperaIpc";
// Message-port texts beyond this are dropped unread.
inline constexpr std::size_t MAX_PORT_MESSAGE_BYTES = (1 << 20) + 64 * 1024;

// "%XX" becomes its byte; every other byte, a lone "%" included, stays. No "+" rule.
std::string percent_decode(std::string_view text);

// The command text of a call over the scheme: its path without the leading "/", decoded.
std::string command_from_scheme_path(std::string_view path);

// The calling page: the request's Origin, else its Referer, else the view's top-level address.
// An empty header counts as absent; an Origin of "null" is kept (an opaque page stays opaque).
std::string caller_page_url(std::optional<std::string_view> origin, std::optional<std::string_view> referer,
                            std::string_view topLevelUrl);

// One call over the message port: {"cmd": text, "callback": n, "error": n, "payload": any, "key": text}.
struct PortMessage {
    std::string cmd;
    std::optional<std::string> key;
    std::uint64_t callback = 0;
    std::uint64_t error = 0;
    std::string payloadJson;  // "" when absent
};

// None for anything that is not such an object: invalid JSON or UTF-8, missing or mistyped
// fields, callback numbers beyond 2^53, texts beyond MAX_PORT_MESSAGE_BYTES.
std::optional<PortMessage> parse_port_message(std::string_view text);

// The script that settles a message-port call in the page's top document.
std::string port_answer_script(const PortMessage& message, const BridgeAnswer& answer);

}  // namespace vespera::shell
