/*
 * Converts between the text forms of a bridge call and the values the shell works with. Text from
 * a port is parsed into a PortMessage, whose two ids port_answer_script later needs: the outcome
 * of the call picks which one the script runs. The remaining functions take the command out of a
 * URL path and pick the page address for a call.
 */
#include "shell/bridge_wire.h"

#include "config/access_control.h"

namespace vespera::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Up to 2^53 - 1 a JavaScript number holds every integer exactly; a larger id could be rounded in
// the script and name another callback.
constexpr std::uint64_t MAX_SAFE_INTEGER = (std::uint64_t{1} << 53) - 1;

// Takes non-negative integers only, so -1 and 1.0 are refused; `out` is written only on success.
bool callback_number(const JsonValue& value, std::uint64_t& out) {
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) return false;
    auto n = value.get<std::uint64_t>();
    if (n > MAX_SAFE_INTEGER) return false;
    out = n;
    return true;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present: "%41" becomes "A" (4 * 16 + 1 = 65), while "%4" at the end
        // and "%zz" stay as they are. Decoded text is not decoded again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string command_from_scheme_path(std::string_view path) {
    // One slash goes, and before decoding, so "/%2Fa" gives "/a".
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return percent_decode(path);
}

std::string caller_page_url(std::optional<std::string_view> origin, std::optional<std::string_view> referer,
                            std::string_view topLevelUrl) {
    if (origin && !origin->empty()) return std::string(*origin);
    if (referer && !referer->empty()) return std::string(*referer);
    return std::string(topLevelUrl);
}

std::optional<PortMessage> parse_port_message(std::string_view text) {
    if (text.size() > MAX_PORT_MESSAGE_BYTES) return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, tested next.
    JsonValue json = JsonValue::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    PortMessage message;
    auto cmd = json.find("cmd");
    if (cmd == json.end() || !cmd->is_string()) return std::nullopt;
    message.cmd = cmd->get<std::string>();
    auto callback = json.find("callback");
    auto error = json.find("error");
    if (callback == json.end() || error == json.end()) return std::nullopt;
    if (!callback_number(*callback, message.callback) || !callback_number(*error, message.error)) return std::nullopt;
    if (auto key = json.find("key"); key != json.end()) {
        if (!key->is_string()) return std::nullopt;
        message.key = key->get<std::string>();
    }
    if (auto payload = json.find("payload"); payload != json.end()) {
        // Written compactly with non-ASCII characters escaped. An absent payload leaves the field
        // at its default, while an explicit null gives "null".
        message.payloadJson = payload->dump(-1, ' ', true, JsonValue::error_handler_t::replace);
    }
    return message;
}

std::string port_answer_script(const PortMessage& message, const BridgeAnswer& answer) {
    // The answer is JSON written with ASCII only, so it is a JS expression as it stands.
    std::string script = "window.__VESPERA_INTERNALS__ && window.__VESPERA_INTERNALS__.runCallback(";
    script += std::to_string(answer.ok ? message.callback : message.error);
    script += ", ";
    script += answer.json.empty() ? "null" : answer.json;
    script += ");";
    return script;
}

}  // namespace vespera::shell
