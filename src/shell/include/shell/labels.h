#pragma once
#include <string_view>

#include "platform/result.h"

namespace vespera::shell {

// A window label holds Unicode alphabetic and numeric characters and "-", "/", ":", "_";
// anything else (and text that is not UTF-8, and the empty text) is invalid.
bool is_valid_window_label(std::string_view label);

// Fails with "InvalidLabel" naming the label when it is not valid.
Result<void> check_window_label(std::string_view label);

}  // namespace vespera::shell
