#pragma once
// Perfect-hash maps over static data ("hash, displace, compress").
//
// A lookup hashes the key once with the map's hash key, picks the displacement pair of the
// key's bucket, computes one slot from the pair and the hash, and compares that slot's key
// once. The layout (displacements and entry order) is made by build_perfect_hash_layout.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vespera {

struct PhfDisplacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

template <class V>
struct PhfEntry {
    std::string_view key;
    V value;
};

// The three 32-bit values a key's hash yields: bucket selector and the two slot factors.
struct PhfHashes {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

// SipHash-2-4 of the bytes under the 128-bit key (k0, k1).
std::uint64_t siphash24(std::string_view bytes, std::uint64_t k0, std::uint64_t k1);

// One SipHash-2-4 pass under the key (hashKey, 0), spread into the three values.
PhfHashes phf_hashes(std::string_view key, std::uint64_t hashKey);

// The slot a key with these hashes takes under this displacement pair, before reduction
// modulo the entry count. Arithmetic wraps at 32 bits.
constexpr std::uint32_t phf_displace(const PhfHashes& h, const PhfDisplacement& d) {
    return d.d2 + h.f1 * d.d1 + h.f2;
}

template <class V>
struct PerfectHashMap {
    std::uint64_t hashKey = 0;
    std::span<const PhfDisplacement> displacements;
    std::span<const PhfEntry<V>> entries;

    // The entry whose key has the same length and bytes, or null. A map without displacement
    // pairs holds nothing.
    const PhfEntry<V>* find(std::string_view key) const {
        if (displacements.empty() || entries.empty()) return nullptr;
        const PhfHashes h = phf_hashes(key, hashKey);
        const PhfDisplacement& d = displacements[h.g % displacements.size()];
        const PhfEntry<V>& candidate = entries[phf_displace(h, d) % entries.size()];
        return candidate.key == key ? &candidate : nullptr;
    }
};

// Where each key goes under which hash key: entries[i] must hold keys[order[i]].
struct PhfLayout {
    std::uint64_t hashKey = 0;
    std::vector<PhfDisplacement> displacements;
    std::vector<std::size_t> order;
};

// Finds a hash key and displacements that send every key to a slot of its own. Tries
// firstHashKey, then the following keys, since under some hash keys two keys of one bucket
// can never be separated. Nothing for duplicate keys. An empty key list gives an empty layout.
std::optional<PhfLayout> build_perfect_hash_layout(std::span<const std::string_view> keys,
                                                   std::uint64_t firstHashKey);

}  // namespace vespera
