#pragma once
// The default window icon: icons/32x32.png decoded to RGBA when the program is built.
// Rows from the top, four bytes per pixel (red, green, blue, alpha), no gap between rows;
// every alpha byte is 255.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vespera {

inline constexpr std::uint32_t DEFAULT_WINDOW_ICON_WIDTH = 32;
inline constexpr std::uint32_t DEFAULT_WINDOW_ICON_HEIGHT = 32;
inline constexpr std::size_t DEFAULT_WINDOW_ICON_BYTES =
    std::size_t{DEFAULT_WINDOW_ICON_WIDTH} * DEFAULT_WINDOW_ICON_HEIGHT * 4;

extern const std::array<std::uint8_t, DEFAULT_WINDOW_ICON_BYTES> DEFAULT_WINDOW_ICON_RGBA;

}  // namespace vespera
