/*
 * Checks the asset table, which looks up Brotli-compressed files and content security policy
 * hashes by path, and the perfect-hash map under it. A fixture compresses sample files, asks the
 * layout builder for the slot order and lays the entries out in that order, so lookups run against
 * data made as the table expects it. The table refers to the fixture's storage, so the fixture has
 * to outlive it. Some entries hold broken streams on purpose and must be reported as not found.
 * The last tests use the map, the layout builder and the hash function directly.
 */
#include "config/assets.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace vespera {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    // The encoder reads `size` as the capacity of the buffer and writes back the length of the
    // stream, which the resize below applies.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      plain.size(), plain.data(), &size, out.data()));
    out.resize(size);
    return out;
}

// The reference decoder's verdict, so that fixtures meant to be broken are known to be.
bool reference_decodes(const std::vector<std::uint8_t>& stored) {
    // The output is limited to 1048576 bytes, so a valid stream that unpacks to more would also
    // count as not decoding.
    std::vector<std::uint8_t> out(1 << 20);
    std::size_t size = out.size();
    return BrotliDecoderDecompress(stored.size(), stored.data(), &size, out.data()) == BROTLI_DECODER_RESULT_SUCCESS;
}

// A table built the way a build step would lay one out: keys placed by the perfect-hash layout.
class TestTable {
public:
    struct File {
        std::string path;
        std::vector<std::uint8_t> plain;
        std::vector<std::uint8_t> stored;
    };

    // Takes the sources into members first and builds everything else from those members, because
    // the keys and entries are views of them and not of the arguments.
    TestTable(std::vector<File> files, std::vector<CspHash> global,
              std::vector<std::pair<std::string, std::vector<CspHash>>> pages, std::uint64_t hashKey)
        : files_(std::move(files)), global_(std::move(global)), pages_(std::move(pages)) {
        std::vector<std::string_view> fileKeys;
        for (const File& f : files_) fileKeys.push_back(f.path);
        auto fileLayout = build_perfect_hash_layout(fileKeys, hashKey);
        EXPECT_TRUE(fileLayout.has_value());
        fileDisplacements_ = fileLayout->displacements;
        // The layout's order lists, slot by slot, which key belongs there. An order of 2, 0, 1
        // puts files_[2] in slot 0. Entries in any other order would not be found.
        for (std::size_t i : fileLayout->order) fileEntries_.push_back({files_[i].path, files_[i].stored});

        std::vector<std::string_view> pageKeys;
        for (const auto& p : pages_) pageKeys.push_back(p.first);
        // The page map starts from a different hash key than the file map, so the two layouts are
        // independent.
        auto pageLayout = build_perfect_hash_layout(pageKeys, hashKey + 1);
        EXPECT_TRUE(pageLayout.has_value());
        pageDisplacements_ = pageLayout->displacements;
        for (std::size_t i : pageLayout->order) pageEntries_.push_back({pages_[i].first, pages_[i].second});

        // Built last, since the maps refer to the displacement and entry vectors, and growing one
        // of those afterwards would leave the table with stale pointers. The hash key comes from
        // the layout and not from the argument, because the slots are valid only under the key the
        // layout reports.
        table_ = AssetTable(PerfectHashMap<StoredBytes>{fileLayout->hashKey, fileDisplacements_, fileEntries_},
                            global_,
                            PerfectHashMap<std::span<const CspHash>>{pageLayout->hashKey, pageDisplacements_,
                                                                      pageEntries_});
    }
    // A copy's table would still refer to the vectors of the original. Deleting the copy also
    // rules out an implicit move, so sample_table hands the fixture out through a unique_ptr.
    TestTable(const TestTable&) = delete;

    const AssetTable& table() const { return table_; }
    const std::vector<File>& files() const { return files_; }

private:
    std::vector<File> files_;
    std::vector<CspHash> global_;
    std::vector<std::pair<std::string, std::vector<CspHash>>> pages_;
    std::vector<PhfDisplacement> fileDisplacements_;
    std::vector<AssetFileEntry> fileEntries_;
    std::vector<PhfDisplacement> pageDisplacements_;
    std::vector<PageCspEntry> pageEntries_;
    AssetTable table_;
};

TestTable::File file(std::string path, std::vector<std::uint8_t> plain) {
    // Must run before `plain` is moved into the result.
    auto stored = compress(plain);
    return {std::move(path), std::move(plain), std::move(stored)};
}

// Stores the bytes as they are, without compressing. `plain` stays empty, since these entries are
// not expected to be found and so are not compared.
TestTable::File raw_file(std::string path, std::vector<std::uint8_t> stored) {
    return {std::move(path), {}, std::move(stored)};
}

std::vector<std::uint8_t> pseudo_random_bytes(std::size_t n) {
    // The fixed seed gives the same bytes in each run.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() % 16);  // compressible, but not trivially
    return out;
}

const CspHash G1{CspHashKind::Script, "'sha256-global-script'"};
const CspHash G2{CspHashKind::Style, "'sha256-global-style'"};
const CspHash P1{CspHashKind::Script, "'sha256-index-script'"};
const CspHash P2{CspHashKind::Style, "'sha256-about-style'"};
const CspHash P3{CspHashKind::Script, "'sha256-about-script'"};

std::unique_ptr<TestTable> sample_table(std::uint64_t hashKey) {
    const auto big = pseudo_random_bytes(300000);
    // Two ways to spoil a valid stream: cutting it in half, so that it ends early, and adding one
    // byte after its end. These differ from empty.txt, whose content is empty but whose stored
    // form is a complete stream, while no-bytes.bin stores nothing at all.
    auto truncated = compress(big);
    truncated.resize(truncated.size() / 2);
    auto trailing = compress(bytes_of("complete stream"));
    trailing.push_back(0x00);
    return std::make_unique<TestTable>(
        std::vector<TestTable::File>{
            file("index.html", bytes_of("<!doctype html><title>Vespera</title>")),
            file("app.js", bytes_of("console.log('vespera');")),
            file("styles/site.css", bytes_of("body { margin: 0 }")),
            file("empty.txt", {}),
            file("big.bin", big),
            raw_file("corrupt.bin", {0x11, 0x22, 0x33, 0x44}),  // reserved window-size code
            raw_file("truncated.bin", truncated),
            raw_file("trailing.bin", trailing),
            raw_file("no-bytes.bin", {}),
        },
        std::vector<CspHash>{G1, G2},
        std::vector<std::pair<std::string, std::vector<CspHash>>>{{"index.html", {P1}}, {"about.html", {P2, P3}}},
        hashKey);
}

TEST(AssetTable, FindsDecompressesAndRejectsBrokenEntries) {
    // Different hash keys lead to different slot layouts, so the results cannot depend on one
    // lucky placement.
    for (std::uint64_t hashKey : {0ULL, 1ULL, 0x9e3779b97f4a7c15ULL}) {
        const auto t = sample_table(hashKey);
        const AssetTable& table = t->table();
        struct Case {
            std::string path;
            bool found;
        };
        // The explicit length 11 keeps the zero byte in the last-but-one path, which a C string
        // would drop, turning it into a valid key. about.html has page hashes but no file, so it
        // must miss here.
        const Case cases[] = {
            {"index.html", true}, {"app.js", true}, {"styles/site.css", true}, {"empty.txt", true},
            {"big.bin", true},
            // Stored bytes that do not decompress, end early, run past the stream, or are missing.
            {"corrupt.bin", false}, {"truncated.bin", false}, {"trailing.bin", false}, {"no-bytes.bin", false},
            // Misses, including near-misses of a key.
            {"", false}, {"index.htm", false}, {"index.html ", false}, {"INDEX.HTML", false},
            {"/index.html", false}, {std::string("index.html\0", 11), false}, {"about.html", false},
        };
        for (const Case& c : cases) {
            const auto found = table.find_asset(c.path);
            ASSERT_EQ(found.has_value(), c.found) << c.path << " with hash key " << hashKey;
            if (!c.found) continue;
            const auto& files = t->files();
            const auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.path == c.path; });
            EXPECT_EQ(*found, it->plain) << c.path;
        }
    }
    // Confirms with the Brotli library itself that the corrupt fixture is no valid stream, so its
    // miss above is due to the bytes.
    EXPECT_FALSE(reference_decodes({0x11, 0x22, 0x33, 0x44}));
}

TEST(AssetTable, ListsEveryStoredEntryOnceWithoutCopying) {
    const auto t = sample_table(42);
    std::set<std::string> seen;
    for (const AssetFileEntry& e : t->table().list_assets()) {
        // insert reports false for a key already in the set, which is how a second listing shows.
        EXPECT_TRUE(seen.insert(std::string(e.key)).second) << "listed twice: " << e.key;
        const auto& files = t->files();
        const auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.path == e.key; });
        ASSERT_NE(it, files.end());
        // Equal addresses, not just equal content, show that listing hands out the stored bytes
        // without a copy.
        EXPECT_EQ(e.value.data(), it->stored.data()) << "the stored bytes themselves, still compressed";
        EXPECT_EQ(e.value.size(), it->stored.size());
    }
    // Together with the uniqueness check this means that every file is listed, including those
    // that do not decompress.
    EXPECT_EQ(seen.size(), t->files().size());
}

TEST(AssetTable, CspHashesAreGlobalOnesThenThePagesOwn) {
    const auto t = sample_table(42);
    struct Case {
        std::string page;
        std::vector<CspHash> expected;
    };
    // The order counts: global hashes first, then the page's own as they were stored. A page
    // without an entry still gets the global ones.
    const Case cases[] = {
        {"about.html", {G1, G2, P2, P3}},
        {"index.html", {G1, G2, P1}},
        {"missing.html", {G1, G2}},
        {"", {G1, G2}},
    };
    for (const Case& c : cases) {
        const CspHashes hashes = t->table().find_csp_hashes(c.page);
        EXPECT_EQ(std::vector<CspHash>(hashes.begin(), hashes.end()), c.expected) << c.page;
        // size() is checked apart from the iteration, because the hashes come from two lists and
        // both ways of counting must agree.
        EXPECT_EQ(hashes.size(), c.expected.size()) << c.page;
    }
}

TEST(AssetTable, TheSystemsEmptyTableHasNothing) {
    const AssetTable table;
    table.prepare_assets();
    for (std::string_view path : {"index.html", "", "/", "app.js"}) {
        EXPECT_FALSE(table.find_asset(path).has_value()) << path;
        EXPECT_TRUE(table.find_csp_hashes(path).empty()) << path;
        EXPECT_EQ(table.find_csp_hashes(path).begin(), table.find_csp_hashes(path).end());
    }
    EXPECT_TRUE(table.list_assets().empty());
}

TEST(PerfectHashMap, AMapWithoutDisplacementsHoldsNothing) {
    static const std::uint8_t STORED[] = {0x06};
    const AssetFileEntry entries[] = {{"index.html", STORED}};
    // The entry array does hold the key, but without displacements there is no way to choose a
    // slot, so find has to answer null instead of computing one.
    const PerfectHashMap<StoredBytes> map{7, {}, entries};
    EXPECT_EQ(map.find("index.html"), nullptr);
}

TEST(PerfectHashMap, EveryKeyGetsASlotOfItsOwnAndOthersMiss) {
    std::mt19937_64 rng(99);
    for (std::size_t n : {1u, 2u, 5u, 64u, 1000u}) {
        std::vector<std::string> keys;
        std::set<std::string> unique;
        // Only 200000 names are possible, so repeats can occur. They are skipped, because the
        // layout builder refuses duplicate keys.
        while (keys.size() < n) {
            std::string k = "assets/" + std::to_string(rng() % 100000) + (rng() % 2 ? ".js" : ".css");
            if (unique.insert(k).second) keys.push_back(k);
        }
        // Taken only once `keys` is complete; growing the vector later would move the strings and
        // leave the views dangling.
        const std::vector<std::string_view> views(keys.begin(), keys.end());
        const std::uint64_t hashKey = rng();
        const auto layout = build_perfect_hash_layout(views, hashKey);
        ASSERT_TRUE(layout.has_value()) << n;
        ASSERT_EQ(layout->order.size(), n);
        std::vector<PhfEntry<int>> entries;
        // Each entry carries the original index of its key as value, so a lookup that ends in a
        // wrong slot shows up as a wrong number.
        for (std::size_t i : layout->order) entries.push_back({keys[i], static_cast<int>(i)});
        const PerfectHashMap<int> map{layout->hashKey, layout->displacements, entries};
        for (std::size_t i = 0; i < n; ++i) {
            const auto* e = map.find(keys[i]);
            ASSERT_NE(e, nullptr) << keys[i];
            EXPECT_EQ(e->value, static_cast<int>(i));
        }
        // A perfect hash gives unknown text a slot too, so a miss depends on comparing the key
        // stored there. The "other/" prefix makes sure that none of these texts is a real key.
        for (int i = 0; i < 200; ++i) {
            const std::string other = "other/" + std::to_string(rng());
            EXPECT_EQ(map.find(other), nullptr) << other;
        }
    }
}

TEST(PerfectHashMap, LayoutOfDuplicateOrNoKeys) {
    const std::vector<std::string_view> dup = {"a", "b", "a"};
    // Equal keys hash alike under every hash key, so no layout can give them separate slots and
    // the builder must report failure.
    EXPECT_FALSE(build_perfect_hash_layout(dup, 1).has_value());
    // No keys is a valid case: the layout keeps the given hash key and has no displacements, which
    // the map treats as holding nothing.
    const auto none = build_perfect_hash_layout({}, 1);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->hashKey, 1u);
    EXPECT_TRUE(none->displacements.empty());
    EXPECT_TRUE(none->order.empty());
}

TEST(PerfectHashMap, SipHashMatchesThePublishedVectors) {
    // Key 00 01 .. 0f; messages 00 01 .. (n-1), from the SipHash paper's test vectors.
    const std::uint64_t k0 = 0x0706050403020100ULL;
    // The key bytes 08 to 0f read as a little-endian number, so the lowest byte stands last in the
    // literal.
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    std::string message;
    for (int i = 0; i < 15; ++i) message += static_cast<char>(i);
    // The empty message has no full word, and the 15-byte one has a full word and a tail of seven
    // bytes.
    EXPECT_EQ(siphash24("", k0, k1), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(siphash24(message, k0, k1), 0xa129ca6149be45e5ULL);
}

}  // namespace
}  // namespace vespera
