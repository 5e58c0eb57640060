#pragma once
// Semantic Versioning 2.0.0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vespera {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;  // dot-separated identifiers after "-"
    std::vector<std::string> build;       // dot-separated identifiers after "+"

    std::string to_string() const;  // "1.0.0", "1.2.3-alpha.1+build.5"
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Errors have kind "SemVerError" and a message saying what is wrong and where.
Result<SemVer> parse_semver(std::string_view text);

}  // namespace vespera
