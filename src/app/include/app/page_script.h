#pragma once
// The main window's page script.

#include <string>
#include <string_view>

namespace vespera::app {

// page_script.js as the build embedded it, with the host still a placeholder.
extern const std::string_view PAGE_SCRIPT_TEMPLATE;

// The quoted placeholder in PAGE_SCRIPT_TEMPLATE that the host's string literal replaces.
inline constexpr std::string_view PAGE_SCRIPT_HOST_PLACEHOLDER = "\"__VESPERA_APP_HOST__\"";

// A JavaScript string literal, quotes included, whose value is exactly `text` (UTF-8).
std::string javascript_string_literal(std::string_view text);

// The template with its one placeholder replaced by the host's string literal.
std::string build_page_script(std::string_view scriptTemplate, std::string_view appHost);

// PAGE_SCRIPT: the page script for APP_HOST, built once.
const std::string& page_script();

}  // namespace vespera::app
