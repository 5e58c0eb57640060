#pragma once
// The one fatal-error routine: writes one report (message, thread name, source place) to
// standard error and aborts with SIGABRT. No clean-up runs; no exit status is returned.

#include <source_location>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vespera {

// The generic text for a required result that failed; followed by ": " and the error's debug form.
inline constexpr std::string_view REQUIRED_RESULT_FAILED = "a required result was an error";

// The report's framing, without writing it: "fatal error on thread '<thread>' at <file>:<line>:<column>:\n<message>\n".
std::string format_fatal_report(std::string_view message, std::string_view thread_name,
                                const std::source_location& where);

[[noreturn]] void fatal_error(std::string_view message,
                              const std::source_location& where = std::source_location::current());

// The name of the calling thread as the operating system knows it ("<unnamed>" if none).
std::string current_thread_name();

// Takes the value of a result that must succeed; otherwise a fatal error with
// REQUIRED_RESULT_FAILED + ": " + the error's debug form, reported at the caller's place.
template <class T>
T require(Result<T> result, const std::source_location& where = std::source_location::current()) {
    if (!result.ok()) {
        fatal_error(std::string(REQUIRED_RESULT_FAILED) + ": " + result.error().debug(), where);
    }
    return std::move(result).value();
}

inline void require(Result<void> result, const std::source_location& where = std::source_location::current()) {
    if (!result.ok()) {
        fatal_error(std::string(REQUIRED_RESULT_FAILED) + ": " + result.error().debug(), where);
    }
}

}  // namespace vespera
