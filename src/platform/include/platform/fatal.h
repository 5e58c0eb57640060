#pragma once
// The one fatal-error routine: writes one report (message, thread name, source place) to
// standard error and aborts with SIGABRT. No clean-up runs; no exit status is returned.

#include <cstdint>
#include <string>
#if !defined(__clang__)
#include <source_location>
#endif
#include <string_view>

#include "platform/result.h"

namespace vespera {

// A place in the source, as std::source_location gives it (which clang 14 cannot build with
// this standard library): SourcePlace::current() as a defaulted argument names the caller.
class SourcePlace {
public:
#if defined(__clang__)
    static constexpr SourcePlace current(const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
                                         std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        return SourcePlace(file, line, column);
    }
#else
    static constexpr SourcePlace current(std::source_location where = std::source_location::current()) noexcept {
        return SourcePlace(where.file_name(), where.line(), where.column());
    }
#endif
    constexpr SourcePlace() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }

private:
    constexpr SourcePlace(const char* file, std::uint_least32_t line, std::uint_least32_t column) noexcept
        : file_(file), line_(line), column_(column) {}
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};

// The generic text for a required result that failed; followed by ": " and the error's debug form.
inline constexpr std::string_view REQUIRED_RESULT_FAILED = "a required result was an error";

// The report's framing, without writing it: "fatal error on thread '<thread>' at <file>:<line>:<column>:\n<message>\n".
std::string format_fatal_report(std::string_view message, std::string_view thread_name,
                                const SourcePlace& where);

[[noreturn]] void fatal_error(std::string_view message,
                              const SourcePlace& where = SourcePlace::current());

// The name of the calling thread as the operating system knows it ("<unnamed>" if none).
std::string current_thread_name();

// Takes the value of a result that must succeed; otherwise a fatal error with
// REQUIRED_RESULT_FAILED + ": " + the error's debug form, reported at the caller's place.
template <class T>
T require(Result<T> result, const SourcePlace& where = SourcePlace::current()) {
    if (!result.ok()) {
        fatal_error(std::string(REQUIRED_RESULT_FAILED) + ": " + result.error().debug(), where);
    }
    return std::move(result).value();
}

inline void require(Result<void> result, const SourcePlace& where = SourcePlace::current()) {
    if (!result.ok()) {
        fatal_error(std::string(REQUIRED_RESULT_FAILED) + ": " + result.error().debug(), where);
    }
}

}  // namespace vespera
