// The built-in permission catalog: its size, key order, default groups and the rule's output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/access_control.h"
#include "config/permission_catalog.h"

namespace vespera {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The copies come out in the catalog's iteration order, so one list matcher can check both which
// keys exist and how they are sorted.
std::vector<std::string> keys_of(const PermissionCatalog& catalog) {
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : catalog) keys.push_back(key);
    return keys;
}

// The returned reference points into the catalog passed in, so that catalog has to outlive it; the
// tests therefore keep the catalog in a named local and never pass a temporary.
const PermissionManifest& module(const PermissionCatalog& catalog, std::string_view key) {
    auto it = catalog.find(key);
    EXPECT_NE(it, catalog.end()) << key;
    return it->second;
}

// Commands are counted from the source table and entries from the built catalog, so a row lost or
// doubled during the build shows up as a mismatch. The totals tie together: 168 commands give an
// allow and a deny entry each, 336, and the one entry without a command makes 337.
TEST(Catalog, TotalsAndKeyOrder) {
    const PermissionCatalog catalog = build_permission_catalog();
    std::size_t commands = 0;
    std::size_t entries = 0;
    std::size_t members = 0;
    for (const CatalogRow& row : catalog_rows()) commands += row.commands.size();
    for (const auto& [key, manifest] : catalog) {
        entries += manifest.permissions.size();
        // An assertion rather than an expectation, because the next step reads through the
        // optional.
        ASSERT_TRUE(manifest.defaultGroup.has_value()) << key;
        members += manifest.defaultGroup->members.size();
    }
    EXPECT_EQ(catalog.size(), 11u);
    EXPECT_EQ(commands, 168u);
    EXPECT_EQ(entries, 337u);
    EXPECT_EQ(members, 104u);
    // The matcher is order-sensitive. "core" comes first because it is a prefix of the "core:"
    // keys, and a prefix sorts before anything longer.
    EXPECT_THAT(keys_of(catalog), ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                              "core:resources", "core:tray", "core:webview", "core:window", "opener"));
}

// The per-module figures locate a change that the totals can only signal. A new command raises its
// module's commands by one and its entries by two, and the totals in the test above have to move
// with it.
TEST(Catalog, PerModuleCounts) {
    struct Case {
        std::string_view key;
        std::size_t commands;
        std::size_t entries;
        std::size_t members;
    };
    // The cases stand in table order, since they are paired with the rows by index. Entries are
    // twice the commands except for "opener", where 3 * 2 + 1 = 7. "core" has no commands and no
    // entries but still nine members, because its group refers to other modules' groups.
    const Case cases[] = {
        {"core", 0, 0, 9},          {"core:app", 16, 32, 8},   {"core:event", 4, 8, 4},
        {"core:image", 5, 10, 5},   {"core:menu", 22, 44, 22}, {"core:path", 8, 16, 8},
        {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12}, {"core:webview", 18, 36, 4},
        {"core:window", 79, 158, 28}, {"opener", 3, 7, 3},
    };
    const PermissionCatalog catalog = build_permission_catalog();
    const auto rows = catalog_rows();
    // The loop indexes both sequences with the same counter, so unequal lengths must stop the test
    // here.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(rows[i].key, c.key);
        EXPECT_EQ(rows[i].commands.size(), c.commands) << c.key;
        const PermissionManifest& m = module(catalog, c.key);
        EXPECT_EQ(m.permissions.size(), c.entries) << c.key;
        EXPECT_EQ(m.defaultGroup->members.size(), c.members) << c.key;
    }
}

// The table's own order is the build order: module keys and each module's commands strictly
// increasing (so no key repeats), and each row's entries come out in identifier order.
TEST(Catalog, TableIsInByteOrderWithoutRepeats) {
    const auto rows = catalog_rows();
    // Counting from 1 and looking back leaves nothing to compare in an empty or one-element list,
    // such as the command list of "core", and avoids the unsigned wrap that size() - 1 would give
    // on zero.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].key, rows[i].key);
    for (const CatalogRow& row : rows) {
        for (std::size_t i = 1; i < row.commands.size(); ++i) {
            EXPECT_LT(row.commands[i - 1], row.commands[i]) << row.key;
        }
        // The entries are checked as the plain vector made from the row, before they are stored by
        // identifier, so the order seen is the one the row conversion itself produced.
        const std::vector<PermissionEntry> entries = entries_from_row(row);
        for (std::size_t i = 1; i < entries.size(); ++i) {
            EXPECT_LT(entries[i - 1].identifier, entries[i].identifier) << row.key;
        }
    }
}

TEST(Catalog, EveryEntryFollowsTheRule) {
    const PermissionCatalog catalog = build_permission_catalog();
    for (const CatalogRow& row : catalog_rows()) {
        const PermissionManifest& m = module(catalog, row.key);
        EXPECT_TRUE(m.namedGroups.empty()) << row.key;
        EXPECT_FALSE(m.scopeSchema.has_value()) << row.key;
        for (std::string_view command : row.commands) {
            // The suffix is the command with its underscores turned into hyphens:
            // "toggle_maximize" gives "allow-toggle-maximize" and "deny-toggle-maximize", while
            // the command lists inside the entries keep the underscore spelling.
            const std::string suffix = permission_suffix(command);
            EXPECT_EQ(suffix.find('_'), std::string::npos);
            const auto allow = m.permissions.find("allow-" + suffix);
            const auto deny = m.permissions.find("deny-" + suffix);
            ASSERT_NE(allow, m.permissions.end()) << command;
            ASSERT_NE(deny, m.permissions.end()) << command;
            // Both expected entries start from a default-constructed one and set only the
            // identifier and one command list. Comparing whole entries therefore also proves that
            // the opposite list is empty and the optional members are unset.
            PermissionEntry expectAllow;
            expectAllow.identifier = "allow-" + suffix;
            expectAllow.allowedCommands = {std::string(command)};
            PermissionEntry expectDeny;
            expectDeny.identifier = "deny-" + suffix;
            expectDeny.deniedCommands = {std::string(command)};
            EXPECT_EQ(allow->second, expectAllow);
            EXPECT_EQ(deny->second, expectDeny);
        }
        // This pass covers the entries that no command leads to as well, so a key that drifted
        // from its entry's identifier is caught for those too.
        for (const auto& [key, entry] : m.permissions) {
            EXPECT_EQ(key, entry.identifier);
            EXPECT_NE(key.data(), entry.identifier.data());  // separate copies
        }
    }
}

TEST(Catalog, NamedEntriesOfTheWindowModule) {
    const PermissionCatalog catalog = build_permission_catalog();
    const PermissionManifest& window = module(catalog, "core:window");
    struct Case {
        std::string_view identifier;
        std::string_view allowed;
        std::string_view denied;
    };
    // The identifiers are written out by hand here, so a mistake in permission_suffix, which the
    // rule test uses for its own expectations, cannot hide. "internal_toggle_maximize" and
    // "toggle_maximize" are separate commands with separate entries.
    const Case cases[] = {
        {"allow-maximize", "maximize", ""},
        {"allow-minimize", "minimize", ""},
        {"allow-toggle-maximize", "toggle_maximize", ""},
        {"allow-internal-toggle-maximize", "internal_toggle_maximize", ""},
        {"allow-set-visible-on-all-workspaces", "set_visible_on_all_workspaces", ""},
        {"deny-set-visible-on-all-workspaces", "", "set_visible_on_all_workspaces"},
        {"allow-set-always-on-top", "set_always_on_top", ""},
        {"deny-set-always-on-top", "", "set_always_on_top"},
    };
    for (const Case& c : cases) {
        const auto it = window.permissions.find(c.identifier);
        ASSERT_NE(it, window.permissions.end()) << c.identifier;
        // Turns an empty cell into an empty list and any other cell into a one-element list, so
        // each case checks the list that must stay empty along with the one that is filled.
        const auto one = [](std::string_view s) {
            return s.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(s)};
        };
        EXPECT_EQ(it->second.allowedCommands, one(c.allowed)) << c.identifier;
        EXPECT_EQ(it->second.deniedCommands, one(c.denied)) << c.identifier;
    }
}

TEST(Catalog, DefaultGroupsKeepTheirStoredOrder) {
    const PermissionCatalog catalog = build_permission_catalog();
    for (const auto& [key, m] : catalog) {
        EXPECT_EQ(m.defaultGroup->identifier, "default") << key;
        EXPECT_EQ(m.defaultGroup->description, "") << key;
    }
    // Group members keep the order they were written in, unlike the module keys:
    // "core:path:default" leads here although "core:app" sorts before "core:path". Sorting the
    // members would break this test.
    EXPECT_THAT(module(catalog, "core").defaultGroup->members,
                ElementsAre("core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                            "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                            "core:tray:default"));
    EXPECT_THAT(module(catalog, "core:webview").defaultGroup->members,
                ElementsAre("allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                            "allow-internal-toggle-devtools"));
    // The third member is computed from the constant, so the expectation follows the command's
    // name if that changes.
    EXPECT_THAT(module(catalog, "core:app").defaultGroup->members,
                ElementsAre("allow-version", "allow-name", "allow-" + permission_suffix(SHELL_VERSION_COMMAND),
                            "allow-identifier", "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                            "allow-supports-multiple-windows"));
    EXPECT_THAT(module(catalog, "core:resources").defaultGroup->members, ElementsAre("allow-close"));
    EXPECT_THAT(module(catalog, "opener").defaultGroup->members,
                ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
}

// Members of "core" name the nine core modules' default groups; every other member names an
// "allow-" entry of its own module.
TEST(Catalog, GroupMembersResolve) {
    const PermissionCatalog catalog = build_permission_catalog();
    std::set<std::string> coreModules;
    for (const auto& [key, m] : catalog) {
        // The colon in the prefix keeps "core" itself out of the set, leaving just the modules its
        // default group has to name.
        if (key.starts_with("core:")) coreModules.insert(key);
        if (key == "core") continue;
        for (const std::string& member : m.defaultGroup->members) {
            EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
            EXPECT_TRUE(m.permissions.contains(member)) << key << " " << member;
        }
    }
    std::set<std::string> named;
    for (const std::string& member : module(catalog, "core").defaultGroup->members) {
        const std::string suffix = ":default";
        ASSERT_TRUE(member.ends_with(suffix)) << member;
        // Cuts the ending off to get the module key: "core:path:default" has 17 characters, less 8
        // leaves "core:path". The assertion before it guarantees that the ending is there to cut.
        named.insert(member.substr(0, member.size() - suffix.size()));
    }
    // Set equality works both ways: it fails for a member that names no module and for a core
    // module left out of the group.
    EXPECT_EQ(named, coreModules);
    EXPECT_EQ(named.size(), 9u);
}

TEST(Catalog, OpenerInFull) {
    const PermissionCatalog catalog = build_permission_catalog();
    const PermissionManifest& opener = module(catalog, "opener");
    std::vector<std::string> identifiers;
    for (const auto& [key, entry] : opener.permissions) identifiers.push_back(key);
    // Three commands give six entries and the URL entry is the seventh; it has no deny
    // counterpart.
    EXPECT_THAT(identifiers, ElementsAre("allow-default-urls", "allow-open-path", "allow-open-url",
                                         "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                                         "deny-reveal-item-in-dir"));

    const PermissionEntry& urls = opener.permissions.at("allow-default-urls");
    EXPECT_TRUE(urls.allowedCommands.empty());
    EXPECT_TRUE(urls.deniedCommands.empty());
    EXPECT_FALSE(urls.scopeDeny.has_value());
    ASSERT_TRUE(urls.scopeAllow.has_value());
    const std::vector<JsonValue> expected = {
        JsonValue{{"url", "mailto:*"}}, JsonValue{{"url", "tel:*"}},
        JsonValue{{"url", "http://*"}}, JsonValue{{"url", "https://*"}}};
    EXPECT_EQ(*urls.scopeAllow, expected);
    // The equality above would hold for any shape the two sides share, so the object form with a
    // single string member is checked separately; the scope conversion reads the patterns from
    // "url".
    for (const JsonValue& value : *urls.scopeAllow) {
        ASSERT_TRUE(value.is_object());
        EXPECT_EQ(value.size(), 1u);
        EXPECT_TRUE(value.at("url").is_string());
    }
}

// "allow-default-urls" is the only entry without a command and the only one with scope values;
// no entry of the catalog carries a description, platforms or a version.
TEST(Catalog, OnlyTheDefaultUrlsEntryStandsOut) {
    const PermissionCatalog catalog = build_permission_catalog();
    std::vector<std::string> unusual;
    for (const auto& [key, m] : catalog) {
        for (const auto& [identifier, entry] : m.permissions) {
            EXPECT_FALSE(entry.description.has_value()) << identifier;
            EXPECT_FALSE(entry.platforms.has_value()) << identifier;
            EXPECT_FALSE(entry.version.has_value()) << identifier;
            EXPECT_FALSE(entry.scopeDeny.has_value()) << identifier;
            // The two lists are added up because an ordinary entry names one command in one of
            // them: 1 + 0 for allow, 0 + 1 for deny.
            const std::size_t named = entry.allowedCommands.size() + entry.deniedCommands.size();
            // Exceptions are collected with their module key instead of failing at once, so the
            // final check shows the complete list and also fails if the expected exception
            // disappears.
            if (named != 1 || entry.scopeAllow.has_value()) unusual.push_back(key + " " + identifier);
        }
    }
    EXPECT_THAT(unusual, ElementsAre("opener allow-default-urls"));
}

TEST(Catalog, ShellVersionQuerySortsBetweenItsNeighbours) {
    // Row 0 is "core", so "core:app" is row 1; the assertion below catches a shift in the table
    // before the search runs on the wrong module.
    const CatalogRow& app = catalog_rows()[1];
    ASSERT_EQ(app.key, "core:app");
    const auto at = std::find(app.commands.begin(), app.commands.end(), SHELL_VERSION_COMMAND);
    ASSERT_NE(at, app.commands.end());
    // Checking both neighbours pins the constant's place in the table's strict order without
    // spelling its value here.
    EXPECT_EQ(*(at - 1), "supports_multiple_windows");
    EXPECT_EQ(*(at + 1), "version");
}

TEST(AccessControlBuild, CatalogWithEmptyGrantsAndCaches) {
    const AccessControl acl = build_access_control();
    EXPECT_EQ(acl.catalog, build_permission_catalog());
    // Comparing with a default-constructed value covers the grant tables as a whole, including
    // tables added to the type later if its equality takes them in.
    EXPECT_EQ(acl.grants, GrantTables{});
    EXPECT_TRUE(acl.commandScopeCache.empty());
    EXPECT_EQ(acl.globalScopeCache.kind_count(), 0u);
    EXPECT_FALSE(acl.hasAppManifest);
    // Two separate builds must compare equal, so the result may not depend on state left behind by
    // an earlier build.
    EXPECT_EQ(acl, build_access_control());
}

}  // namespace
}  // namespace vespera
