/*
 * Serves stored assets by path and gathers the CSP hashes that apply to a page. find_asset
 * decompresses the Brotli data afresh on each call, so the caller owns the bytes it gets. An
 * unknown path and data that cannot be decompressed both come back as nullopt.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <memory>

namespace vespera {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// Decompresses one whole Brotli stream. Nothing for corrupt data, a stream cut short, or bytes
// left over after the stream's end.
std::optional<std::vector<std::uint8_t>> brotli_decompress(StoredBytes stored) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;

    std::vector<std::uint8_t> out;
    std::size_t availableIn = stored.size();
    const std::uint8_t* nextIn = stored.data();
    for (;;) {
        // Each pass adds as much room as is already filled, and at least 4096 bytes: the buffer
        // grows 4096, 8192, 16384, so large assets need few passes.
        const std::size_t chunk = out.size() < 4096 ? 4096 : out.size();
        const std::size_t used = out.size();
        out.resize(used + chunk);
        std::size_t availableOut = chunk;
        // Taken after the resize, which may move the buffer.
        std::uint8_t* nextOut = out.data() + used;
        const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn,
                                                                     &availableOut, &nextOut, nullptr);
        // Drops the unwritten tail, so out.size() counts decoded bytes only.
        out.resize(used + (chunk - availableOut));
        switch (r) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (availableIn != 0) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: the stream ends too early
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::find_asset(std::string_view path) const {
    const AssetFileEntry* entry = assetFiles_.find(path);
    if (entry == nullptr) return std::nullopt;
    return brotli_decompress(entry->value);
}

CspHashes AssetTable::find_csp_hashes(std::string_view pagePath) const {
    const PageCspEntry* page = pageCspHashes_.find(pagePath);
    // A page without an entry still gets the global hashes, with an empty list of its own.
    return CspHashes(globalCspHashes_, page != nullptr ? page->value : std::span<const CspHash>{});
}

}  // namespace vespera
