// The records' maps and the three inserts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/access_control.h"

namespace vespera {
namespace {

using ::testing::ElementsAre;

// Checks the containers behind the access records: the permission catalog, the permission map,
// JSON objects and the store of converted scope values. The inserts hand back the value they
// displace, or nothing for a new key; the JSON insert wraps that in a result that can also fail.
// Manifests made here differ only in their group's description, which lets a test tell which one
// is stored.
PermissionManifest manifest_with_group(std::string description) {
    PermissionManifest m;
    m.defaultGroup = PermissionGroup{"default", std::move(description), {}};
    return m;
}

// Byte order: a prefix first, upper case before lower case, bytes above 0x7F after ASCII.
TEST(AccessModel, CatalogIteratesInByteOrderWhateverTheInsertOrder) {
    // The last escape before each t ends there because t is not a hex digit; a letter from a to f
    // would be read as part of it. Its first byte, 0xC3, sorts last only when bytes compare as
    // unsigned.
    const std::vector<std::string> inserted = {"opener", "core:window", "\xC3\xA9t\xC3\xA9", "core", "Core",
                                               "core:app", "core:"};
    PermissionCatalog catalog;
    for (const std::string& key : inserted) {
        EXPECT_FALSE(insert_permission_manifest(catalog, key, manifest_with_group(key)).has_value());
    }
    std::vector<std::string> keys;
    for (const auto& [key, m] : catalog) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("Core", "core", "core:", "core:app", "core:window", "opener",
                                  "\xC3\xA9t\xC3\xA9"));
}

TEST(AccessModel, InsertsHandBackTheDisplacedValue) {
    PermissionCatalog catalog;
    EXPECT_FALSE(insert_permission_manifest(catalog, "core", manifest_with_group("first")).has_value());
    const auto displaced = insert_permission_manifest(catalog, "core", manifest_with_group("second"));
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(displaced->defaultGroup->description, "first");
    EXPECT_EQ(catalog.at("core").defaultGroup->description, "second");
    EXPECT_EQ(catalog.size(), 1u);

    PermissionMap permissions;
    PermissionEntry a;
    a.identifier = "allow-x";
    a.allowedCommands = {"x"};
    // Differs from a in allowedCommands only, so the equality checks below can tell the two apart
    // only if they compare the commands.
    PermissionEntry b = a;
    b.allowedCommands = {"y"};
    EXPECT_FALSE(insert_permission_entry(permissions, "allow-x", a).has_value());
    const auto old = insert_permission_entry(permissions, "allow-x", b);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*old, a);
    EXPECT_EQ(permissions.at("allow-x"), b);
}

TEST(AccessModel, JsonMembersAreOrderedAndReplaced) {
    JsonValue object = JsonValue::object();
    for (const char* name : {"url", "app", "Url", "a"}) {
        auto r = insert_json_member(object, name, JsonValue(std::string(name) + "-1"));
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r->has_value());
    }
    auto replaced = insert_json_member(object, "url", JsonValue(2));
    ASSERT_TRUE(replaced.ok());
    ASSERT_TRUE(replaced->has_value());
    // The first star unwraps the result, the second the optional inside it.
    EXPECT_EQ(**replaced, JsonValue("url-1"));
    EXPECT_EQ(object.dump(), R"({"Url":"Url-1","a":"a-1","app":"app-1","url":2})");
}

TEST(AccessModel, JsonMemberIntoNonObjectFailsAndChangesNothing) {
    // Null is among them: it must be refused like the rest, not turned into an object.
    const JsonValue values[] = {JsonValue(nullptr), JsonValue::array({1, 2}), JsonValue("text"), JsonValue(3.5),
                                JsonValue(true)};
    for (const JsonValue& original : values) {
        JsonValue target = original;
        auto r = insert_json_member(target, "url", JsonValue("x"));
        EXPECT_FALSE(r.ok()) << original.dump();
        EXPECT_EQ(target, original);
    }
}

TEST(AccessModel, ScopeStoreConvertsOncePerKind) {
    struct KindA {
        int n;
    };
    struct KindB {
        std::string s;
    };
    ScopeValueStore store;
    std::atomic<int> conversions{0};
    const std::function<KindA()> makeA = [&] {
        ++conversions;
        return KindA{7};
    };
    std::vector<std::thread> threads;
    // Eight threads race for one empty store; a single conversion must serve them all, so the
    // count ends at 1 and each thread reads 7.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] { EXPECT_EQ(store.get_or_convert(makeA)->n, 7); });
    }
    // Joining first makes the count final, and destroying a thread that is still joinable would
    // end the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(conversions.load(), 1);
    EXPECT_EQ(store.kind_count(), 1u);
    const std::function<KindB()> makeB = [] { return KindB{"b"}; };
    EXPECT_EQ(store.get_or_convert(makeB)->s, "b");
    EXPECT_EQ(store.kind_count(), 2u);

    const ScopeValueStore copy = store;
    // KindA and KindB define no equality operator, so comparing stores cannot depend on comparing
    // the converted values that way.
    EXPECT_EQ(copy, store);
    EXPECT_FALSE(copy == ScopeValueStore{});
}

}  // namespace
}  // namespace vespera
