/*
 * Hashes byte strings with SipHash under a 128-bit key pair and supplies those pairs.
 * next_hash_keys draws random bytes on a thread's first request and derives later pairs from them
 * by counting. keyed_text_hash spends one round on each word and three at the end; hashes are
 * comparable only when made under the same pair.
 */
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "config/keyed_text_map.h"
#include "platform/fatal.h"

namespace vespera {

namespace {

// bits must lie between 1 and 63, since a shift by the full 64 is undefined.
constexpr std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    explicit SipState(const HashKeys& keys)
        : v0(keys.k0 ^ 0x736f6d6570736575ULL),
          v1(keys.k1 ^ 0x646f72616e646f6dULL),
          v2(keys.k0 ^ 0x6c7967656e657261ULL),
          v3(keys.k1 ^ 0x7465646279746573ULL) {}

    void sip_round() {
        v0 += v1; v1 = rotate_left(v1, 13); v1 ^= v0; v0 = rotate_left(v0, 32);
        v2 += v3; v3 = rotate_left(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotate_left(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotate_left(v1, 17); v1 ^= v2; v2 = rotate_left(v2, 32);
    }

    void compress(std::uint64_t word, int rounds) {
        v3 ^= word;
        for (int i = 0; i < rounds; ++i) sip_round();
        v0 ^= word;
    }

    std::uint64_t finish(int rounds) {
        v2 ^= 0xff;
        for (int i = 0; i < rounds; ++i) sip_round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Every thread draws its own pair once; maps built on one thread never share a pair.
struct ThreadHashKeys {
    bool drawn = false;
    HashKeys next;
};
thread_local ThreadHashKeys threadHashKeys;

}  // namespace

std::uint64_t sip_hash(std::string_view bytes, const HashKeys& keys, int compressionRounds, int finalRounds) {
    SipState state(keys);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t offset = 0;
    for (; offset + 8 <= size; offset += 8) {
        std::uint64_t word = 0;
        // Going from the highest byte down gives a little-endian word on any host.
        for (int i = 7; i >= 0; --i) word = (word << 8) | data[offset + static_cast<std::size_t>(i)];
        state.compress(word, compressionRounds);
    }
    // The closing word carries the length in its top byte and up to seven leftover bytes below.
    // Ten input bytes give one full word, then 10 << 56 with byte 8 at bit 0 and byte 9 at bit 8.
    std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
    for (std::size_t i = 0; offset + i < size; ++i) last |= static_cast<std::uint64_t>(data[offset + i]) << (8 * i);
    state.compress(last, compressionRounds);
    return state.finish(finalRounds);
}

std::uint64_t keyed_text_hash(std::string_view bytes, const HashKeys& keys) { return sip_hash(bytes, keys, 1, 3); }

bool system_random_source(std::span<std::byte> out) {
    while (!out.empty()) {
        const ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // getrandom may deliver less than asked, so the loop goes on with the unfilled rest.
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

HashKeys next_hash_keys(RandomSource source) {
    ThreadHashKeys& state = threadHashKeys;
    if (!state.drawn) {
        std::array<std::byte, 16> bytes{};
        // Only a thread's first call uses source; later calls ignore the argument.
        if (!source(bytes)) fatal_error(RANDOM_DATA_FAILED);
        std::memcpy(&state.next.k0, bytes.data(), 8);
        std::memcpy(&state.next.k1, bytes.data() + 8, 8);
        state.drawn = true;
    }
    const HashKeys current = state.next;
    // The next caller gets k0 + 1 with the same k1.
    ++state.next.k0;
    return current;
}

}  // namespace vespera
