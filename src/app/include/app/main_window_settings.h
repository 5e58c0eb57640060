#pragma once
// The main window's compiled-in settings.

#include <array>
#include <cstddef>
#include <string_view>

#include "app/navigation_policy.h"

namespace vespera::app {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Vespera";
inline constexpr double MAIN_WINDOW_WIDTH = 1280.0;
inline constexpr double MAIN_WINDOW_HEIGHT = 840.0;
inline constexpr double MAIN_WINDOW_MIN_WIDTH = 420.0;
inline constexpr double MAIN_WINDOW_MIN_HEIGHT = 640.0;

namespace detail {

inline constexpr std::string_view START_URL_SCHEME = "https://";
inline constexpr std::string_view START_URL_REST = "/?utm_source=desktop&utm_medium=mac";

// The three parts joined at compile time, so START_URL is a constant like the others.
inline constexpr auto START_URL_CHARS = [] {
    std::array<char, START_URL_SCHEME.size() + APP_HOST.size() + START_URL_REST.size()> text{};
    std::size_t n = 0;
    for (char c : START_URL_SCHEME) text[n++] = c;
    for (char c : APP_HOST) text[n++] = c;
    for (char c : START_URL_REST) text[n++] = c;
    return text;
}();

}  // namespace detail

// "https://" + APP_HOST + "/?utm_source=desktop&utm_medium=mac"; parsed when the window is built.
inline constexpr std::string_view START_URL{detail::START_URL_CHARS.data(), detail::START_URL_CHARS.size()};

}  // namespace vespera::app
