#pragma once
// ZeroMQ RFC 32 Z85: four bytes, most significant first, become five characters,
// most significant digit first.

#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"

namespace vespera {

// The input length must be a multiple of 4; otherwise an error.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace vespera
