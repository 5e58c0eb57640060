#pragma once
// Hash maps keyed by text whose hasher carries a secret 128-bit key, so that the order of their
// buckets cannot be predicted from outside the process.
//
// Keys come from the operating system's random source, drawn once per thread at the thread's
// first map; every map takes the thread's current pair and the first key is then raised by
// one, so no two maps of a thread share a pair.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vespera {

// The fatal message when the random source fails.
inline constexpr std::string_view RANDOM_DATA_FAILED = "failed to generate random data";

struct HashKeys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;

    friend bool operator==(const HashKeys&, const HashKeys&) = default;
};

// SipHash-c-d of the bytes under the 128-bit key (k0, k1), k0 holding the key's first 8 bytes
// read little-endian.
std::uint64_t sip_hash(std::string_view bytes, const HashKeys& keys, int compressionRounds, int finalRounds);

// SipHash-1-3: the hash of the keyed maps.
std::uint64_t keyed_text_hash(std::string_view bytes, const HashKeys& keys);

class KeyedTextHash {
public:
    // Zero keys; only a map that was never given drawn keys has them.
    KeyedTextHash() = default;
    explicit KeyedTextHash(HashKeys keys) : keys_(keys) {}

    std::size_t operator()(std::string_view text) const {
        return static_cast<std::size_t>(keyed_text_hash(text, keys_));
    }
    const HashKeys& keys() const { return keys_; }

private:
    HashKeys keys_;
};

// Two maps are equal when they hold the same entries, whatever their keys: every entry of one is
// looked up in the other with the other's own hasher.
template <class V>
class KeyedTextMap : public std::unordered_map<std::string, V, KeyedTextHash> {
public:
    using Base = std::unordered_map<std::string, V, KeyedTextHash>;
    using Base::Base;

    friend bool operator==(const KeyedTextMap& a, const KeyedTextMap& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a) {
            const auto found = b.find(key);
            if (found == b.end() || !(found->second == value)) return false;
        }
        return true;
    }
};

// Fills `out` completely from a random source; false when the source fails.
using RandomSource = bool (*)(std::span<std::byte> out);

// The operating system's random source (getrandom).
bool system_random_source(std::span<std::byte> out);

// The calling thread's current pair; the first call on a thread draws it from `source`. A
// failed draw is fatal with RANDOM_DATA_FAILED.
HashKeys next_hash_keys(RandomSource source = system_random_source);

// An empty map with the thread's next pair of keys.
template <class V>
KeyedTextMap<V> make_keyed_text_map(RandomSource source = system_random_source) {
    return KeyedTextMap<V>(0, KeyedTextHash(next_hash_keys(source)));
}

}  // namespace vespera
