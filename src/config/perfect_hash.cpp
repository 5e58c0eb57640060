/*
 * Places a fixed list of keys so that each gets its own slot, and computes the hashes that this
 * placement shares with later lookups. The builder rejects duplicates, then tries successive hash
 * keys. Under each one it groups keys into buckets and searches, bucket by bucket, for a
 * displacement pair that sends all members to free slots. Building and lookup both go through
 * phf_hashes and phf_displace, so a change to either invalidates layouts already stored.
 */
#include "config/perfect_hash.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vespera {

namespace {

// b must stay between 1 and 63: a shift by 64 is undefined. The callers pass 13 to 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    // Mixes in one message word with two rounds, the 2 of SipHash-2-4. The word enters v3 before
    // the rounds and v0 after them; swapping these gives different hashes.
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

// Assembling byte by byte makes the result independent of host byte order and alignment: bytes 01
// 02 followed by six zeros give 0x0201.
std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t m = 0;
    for (int i = 7; i >= 0; --i) m = (m << 8) | p[i];
    return m;
}

// The 64-bit finaliser of SplitMix64: spreads one hash into an independent-looking second one.
std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Average keys per bucket: small buckets make displacements easy to find.
constexpr std::size_t KEYS_PER_BUCKET = 4;

}  // namespace

std::uint64_t siphash24(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) s.absorb(load_le64(p + i));
    // The final word carries the length's low byte on top and the at most 7 leftover bytes below,
    // so they never overlap. For 10 bytes the loop stops at i = 8, two bytes fill bits 0 to 15 and
    // 10 fills bits 56 to 63. Even an empty input absorbs this word.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (std::size_t j = 0; i + j < n; ++j) last |= static_cast<std::uint64_t>(p[i + j]) << (8 * j);
    s.absorb(last);
    s.v2 ^= 0xff;
    for (int r = 0; r < 4; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The high half of the hash selects the bucket and the low half scales d1; the third value comes
// from remixing, which saves a second pass over the key.
PhfHashes phf_hashes(std::string_view key, std::uint64_t hashKey) {
    const std::uint64_t h = siphash24(key, hashKey, 0);
    const std::uint64_t m = mix64(h);
    return PhfHashes{static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h),
                     static_cast<std::uint32_t>(m)};
}

namespace {

// Hash keys tried before giving up; each fails with small probability, so this is never reached
// in practice.
constexpr int HASH_KEY_ATTEMPTS = 256;

// One attempt under one hash key; nothing if some bucket fits under no pair. The bucket count
// rounds up, so 9 keys make 3 buckets and even a single key gets one.
std::optional<PhfLayout> layout_under(std::span<const std::string_view> keys, std::uint64_t hashKey) {
    PhfLayout layout;
    layout.hashKey = hashKey;
    const std::size_t n = keys.size();
    const std::size_t bucketCount = (n + KEYS_PER_BUCKET - 1) / KEYS_PER_BUCKET;
    std::vector<PhfHashes> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(bucketCount);
    for (std::size_t k = 0; k < n; ++k) {
        hashes[k] = phf_hashes(keys[k], hashKey);
        buckets[hashes[k].g % bucketCount].push_back(k);
    }

    // Largest buckets first, while most slots are still free.
    std::vector<std::size_t> bucketOrder(bucketCount);
    std::iota(bucketOrder.begin(), bucketOrder.end(), std::size_t{0});
    // A stable sort keeps equally large buckets in index order, so the same keys and hash key give
    // the same layout.
    std::stable_sort(bucketOrder.begin(), bucketOrder.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t UNUSED = static_cast<std::size_t>(-1);
    layout.displacements.resize(bucketCount);
    layout.order.assign(n, UNUSED);
    std::vector<std::size_t> trial;
    for (std::size_t b : bucketOrder) {
        const std::vector<std::size_t>& members = buckets[b];
        // An empty bucket keeps the pair (0, 0). A lookup landing there still reaches a valid
        // slot, and the key comparison turns it down.
        if (members.empty()) continue;
        bool placed = false;
        // Slots repeat with period n in both d1 and d2, so these pairs are all there are.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                const PhfDisplacement d{d1, d2};
                trial.clear();
                bool fits = true;
                for (std::size_t k : members) {
                    // With n = 5, f1 = 7, f2 = 3 and the pair (2, 1), the sum is 1 + 14 + 3 = 18,
                    // so the slot is 3. Members can also collide with each other, hence the search
                    // through trial as well as order.
                    const std::size_t slot = phf_displace(hashes[k], d) % n;
                    if (layout.order[slot] != UNUSED ||
                        std::find(trial.begin(), trial.end(), slot) != trial.end()) {
                        fits = false;
                        break;
                    }
                    trial.push_back(slot);
                }
                if (!fits) continue;
                // Slots are claimed only once the whole bucket fits, so a rejected pair leaves
                // nothing to undo. trial[i] belongs to members[i] because both follow the same
                // order.
                for (std::size_t i = 0; i < members.size(); ++i) layout.order[trial[i]] = members[i];
                layout.displacements[b] = d;
                placed = true;
            }
        }
        if (!placed) return std::nullopt;
    }
    return layout;
}

}  // namespace

std::optional<PhfLayout> build_perfect_hash_layout(std::span<const std::string_view> keys,
                                                   std::uint64_t firstHashKey) {
    if (keys.empty()) return PhfLayout{firstHashKey, {}, {}};
    // Sorts a copy, since order must index the caller's list. Equal keys hash alike under every
    // hash key, so without this check all attempts would be spent in vain.
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
    for (int attempt = 0; attempt < HASH_KEY_ATTEMPTS; ++attempt) {
        if (auto layout = layout_under(keys, firstHashKey + static_cast<std::uint64_t>(attempt))) return layout;
    }
    return std::nullopt;
}

}  // namespace vespera
