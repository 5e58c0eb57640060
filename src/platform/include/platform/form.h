#pragma once
// application/x-www-form-urlencoded decoding, lazily, pair by pair.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace vespera {

// "+" to space, then percent-decoding ("%" not followed by two hex digits stays as it is), then
// UTF-8 with every invalid sequence replaced by U+FFFD as the WHATWG Encoding Standard's decoder
// does (one U+FFFD per maximal invalid subpart; a byte-order mark is kept).
std::string decode_form_component(std::string_view raw);

// One undecoded piece of a form text, split at its first "=" (no "=": the value is empty).
struct FormPair {
    std::string_view rawName;
    std::string_view rawValue;

    std::string name() const { return decode_form_component(rawName); }
    std::string value() const { return decode_form_component(rawValue); }
    friend bool operator==(const FormPair&, const FormPair&) = default;
};

// Iterates the pairs of a form text from its start: cut at each "&", empty pieces skipped.
// Nothing is decoded and nothing allocated, so a caller can stop at the first pair it wants.
// The text must outlive the iteration.
class FormPairs {
public:
    explicit FormPairs(std::string_view text) : text_(text) {}

    class iterator {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::forward_iterator_tag;
        using value_type = FormPair;
        using difference_type = std::ptrdiff_t;
        using reference = const FormPair&;
        using pointer = const FormPair*;

        iterator() = default;  // the end
        explicit iterator(std::string_view text) : rest_(text), more_(true) { advance(); }

        const FormPair& operator*() const { return current_; }
        const FormPair* operator->() const { return &current_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            advance();
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.done_ == b.done_ && (a.done_ || a.piece_ == b.piece_);
        }

    private:
        void advance();

        std::string_view rest_;     // the text after the current piece's "&"
        FormPair current_{};
        const char* piece_ = nullptr;  // where the current piece starts
        bool more_ = false;         // whether rest_ still holds a piece (possibly empty)
        bool done_ = true;
    };

    iterator begin() const { return iterator(text_); }
    iterator end() const { return iterator(); }

private:
    std::string_view text_;
};

inline FormPairs form_pairs(std::string_view text) { return FormPairs(text); }

}  // namespace vespera
