/*
 * Turns each group of four bytes, read as one big-endian 32-bit number, into five base-85 digits,
 * and refuses input whose length is not a multiple of four.
 */
#include "platform/z85.h"

namespace vespera {

namespace {

constexpr char ALPHABET[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(sizeof ALPHABET == 86, "85 characters and the terminator");

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        return make_error("Z85Error", "input length " + std::to_string(bytes.size()) + " is not a multiple of 4");
    }
    std::string out(bytes.size() / 4 * 5, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        // Remainders come out lowest digit first, so the group is filled from its end. The value
        // 86 gives "00011".
        for (int d = 4; d >= 0; --d) {
            o[d] = ALPHABET[value % 85];
            value /= 85;
        }
        o += 5;
    }
    return out;
}

}  // namespace vespera
