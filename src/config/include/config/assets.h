#pragma once
// The files the shell would serve from inside the program, with the content-security hashes of
// their inline scripts and styles. All data is static; the table only refers to it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/perfect_hash.h"

namespace vespera {

enum class CspHashKind { Script, Style };

struct CspHash {
    CspHashKind kind = CspHashKind::Script;
    std::string_view source;  // the hash-source text, e.g. "'sha256-...'"
    friend bool operator==(const CspHash&, const CspHash&) = default;
};

using StoredBytes = std::span<const std::uint8_t>;       // Brotli-compressed file bytes
using AssetFileEntry = PhfEntry<StoredBytes>;             // (path, stored bytes)
using PageCspEntry = PhfEntry<std::span<const CspHash>>;  // (page path, its hashes)

// Every global hash, then the page's own; an input range that copies nothing.
class CspHashes {
public:
    class iterator {
    public:
        using value_type = CspHash;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        const CspHash& operator*() const { return *current(); }
        const CspHash* operator->() const { return current(); }
        iterator& operator++() { ++index_; return *this; }
        iterator operator++(int) { iterator t = *this; ++index_; return t; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

    private:
        friend class CspHashes;
        iterator(const CspHashes* owner, std::size_t index) : owner_(owner), index_(index) {}
        const CspHash* current() const {
            return index_ < owner_->global_.size() ? &owner_->global_[index_]
                                                   : &owner_->page_[index_ - owner_->global_.size()];
        }
        const CspHashes* owner_ = nullptr;
        std::size_t index_ = 0;
    };

    CspHashes() = default;
    CspHashes(std::span<const CspHash> global, std::span<const CspHash> page) : global_(global), page_(page) {}
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    std::size_t size() const { return global_.size() + page_.size(); }
    bool empty() const { return size() == 0; }

private:
    std::span<const CspHash> global_;
    std::span<const CspHash> page_;
};

class AssetTable {
public:
    // The system's table: no files, no hashes.
    AssetTable() = default;
    AssetTable(PerfectHashMap<StoredBytes> assetFiles, std::span<const CspHash> globalCspHashes,
               PerfectHashMap<std::span<const CspHash>> pageCspHashes)
        : assetFiles_(assetFiles), globalCspHashes_(globalCspHashes), pageCspHashes_(pageCspHashes) {}

    // Called once when the event loop is ready; this table has nothing to prepare. It takes no
    // application argument because the configuration layer cannot name the shell's types.
    void prepare_assets() const {}

    // The file's bytes, decompressed into a new buffer on every call. Nothing for a miss, or
    // when the stored bytes are not exactly one complete Brotli stream.
    std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const;

    // Every (path, stored bytes) entry once, in entry order, still compressed.
    std::span<const AssetFileEntry> list_assets() const { return assetFiles_.entries; }

    // Every global hash, then the page's own hashes if the page has an entry.
    CspHashes find_csp_hashes(std::string_view pagePath) const;

private:
    PerfectHashMap<StoredBytes> assetFiles_;
    std::span<const CspHash> globalCspHashes_;
    PerfectHashMap<std::span<const CspHash>> pageCspHashes_;
};

}  // namespace vespera
