#pragma once
// A value or an error text. Failures cross layer boundaries as values, never as exceptions.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vespera {

// An error: the name of its kind (for the debug form) and a human-readable text.
struct Error {
    std::string kind;  // e.g. "InvalidPort"; may be empty
    std::string text;  // e.g. "invalid port number"

    // "Kind(\"text\")", "Kind" when there is no text, or "\"text\"" when there is no kind.
    std::string debug() const;

    friend bool operator==(const Error&, const Error&) = default;
};

inline Error make_error(std::string kind, std::string text) { return Error{std::move(kind), std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

    bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }
    const Error& error() const& { return error_; }
    Error&& error() && { return std::move(error_); }

private:
    Error error_;
    bool ok_ = true;
};

inline Result<void> success() { return {}; }

}  // namespace vespera
