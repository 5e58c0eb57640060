#pragma once
// application/x-www-form-urlencoded decoding, lazily, pair by pair.

#include <string>
#include <string_view>

namespace vespera {

// "+" to space, then percent-decoding, then UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_form_component(std::string_view raw);

// One undecoded piece of a form text, split at its first "=" (no "=": the value is empty).
struct FormPair {
    std::string_view rawName;
    std::string_view rawValue;
};

// Iterates the pairs of a form text from its start: cut at each "&", empty pieces skipped.
// Nothing is decoded, so a caller can stop at the first pair it wants.
class FormPairs {
public:
    explicit FormPairs(std::string_view text) : text_(text) {}

    class iterator {
    public:
        using value_type = FormPair;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(std::string_view rest) : rest_(rest), done_(false) { advance(); }
        const FormPair& operator*() const { return current_; }
        const FormPair* operator->() const { return &current_; }
        iterator& operator++() { advance(); return *this; }
        iterator operator++(int) { iterator t = *this; advance(); return t; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.done_ == b.done_ && (a.done_ || a.rest_.data() == b.rest_.data()); }

    private:
        void advance();
        std::string_view rest_;
        FormPair current_{};
        bool done_ = true;
        const char* pos_ = nullptr;
        friend class FormPairs;
    };

    iterator begin() const { return iterator(text_); }
    iterator end() const { return iterator(); }

private:
    std::string_view text_;
};

inline FormPairs form_pairs(std::string_view text) { return FormPairs(text); }

}  // namespace vespera
