#pragma once
// Access control of the command bridge: the permission catalog, the grant tables, the scope
// caches, and the decision the bridge takes for every call a page makes.
//
// Every map here is ordered by its text key compared byte by byte (std::char_traits<char>
// compares as unsigned char), so a key that is a prefix of another sorts first and iteration
// never depends on the order of insertion.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/url.h"

namespace vespera {

// JSON values. Objects keep their members in a std::map ordered by member name.
using JsonValue = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// The permission model.

// The platforms an entry may be limited to.
enum class Platform { Linux, Macos, Windows, Android, Ios };

// A named list of permission references: "allow-open-url" (same module) or "core:path:default".
struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;

    friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

// One permission.
struct PermissionEntry {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowedCommands;
    std::vector<std::string> deniedCommands;
    std::optional<std::vector<JsonValue>> scopeAllow;
    std::optional<std::vector<JsonValue>> scopeDeny;
    std::optional<std::vector<Platform>> platforms;
    std::optional<std::uint64_t> version;  // positive when present

    friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

using PermissionMap = std::map<std::string, PermissionEntry, std::less<>>;
using PermissionGroupMap = std::map<std::string, PermissionGroup, std::less<>>;

// One module's permissions.
struct PermissionManifest {
    std::optional<PermissionGroup> defaultGroup;
    PermissionMap permissions;
    PermissionGroupMap namedGroups;
    std::optional<JsonValue> scopeSchema;

    friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// Module key to manifest.
using PermissionCatalog = std::map<std::string, PermissionManifest, std::less<>>;

// The three inserts used while building. Each replaces what the key held and hands it back.
std::optional<PermissionManifest> insert_permission_manifest(PermissionCatalog& catalog, std::string moduleKey,
                                                             PermissionManifest manifest);
std::optional<PermissionEntry> insert_permission_entry(PermissionMap& permissions, std::string identifier,
                                                       PermissionEntry entry);
// Fails, changing nothing, when `object` is not a JSON object.
Result<std::optional<JsonValue>> insert_json_member(JsonValue& object, std::string name, JsonValue value);

// ---------------------------------------------------------------------------------------------
// Grants.

// Whom a grant applies to: the application's own pages, or remote pages whose address matches
// `urlPattern` (a "*" wildcard pattern over the whole address, see wildcard_match).
struct GrantOrigin {
    bool ownPages = true;
    std::string urlPattern;  // remote only

    friend bool operator==(const GrantOrigin&, const GrantOrigin&) = default;
};

// One resolved grant or denial of a command. Label patterns use the same "*" wildcard syntax.
struct ResolvedGrant {
    GrantOrigin origin;
    std::vector<std::string> windowPatterns;
    std::vector<std::string> webviewPatterns;
    std::optional<std::uint64_t> commandScope;  // key into GrantTables::commandScopes

    friend bool operator==(const ResolvedGrant&, const ResolvedGrant&) = default;
};

struct ResolvedScope {
    std::vector<JsonValue> allow;
    std::vector<JsonValue> deny;

    friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};

struct GrantTables {
    std::map<std::string, std::vector<ResolvedGrant>, std::less<>> allowedByCommand;  // full command text
    std::map<std::string, std::vector<ResolvedGrant>, std::less<>> deniedByCommand;
    std::map<std::uint64_t, ResolvedScope> commandScopes;                             // command-scope number
    std::map<std::string, ResolvedScope, std::less<>> globalScopes;                   // plug-in name

    friend bool operator==(const GrantTables&, const GrantTables&) = default;
};

// A lock-protected store of scope values already converted into a plug-in's own kind of scope
// entry; at most one value per kind (the C++ type). Copies and moves take the source's lock.
class ScopeValueStore {
public:
    ScopeValueStore() = default;
    ScopeValueStore(const ScopeValueStore& other);
    ScopeValueStore& operator=(const ScopeValueStore& other);
    ~ScopeValueStore() = default;

    // The value of kind T, converting and keeping it on first use. `convert` runs under the
    // store's lock, so it is called at most once per kind.
    template <class T>
    std::shared_ptr<const T> get_or_convert(const std::function<T()>& convert) const {
        std::lock_guard guard(lock_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) {
            it = values_.emplace(std::type_index(typeid(T)), std::make_shared<const T>(convert())).first;
        }
        return std::static_pointer_cast<const T>(it->second);
    }

    std::size_t kind_count() const;

    // Stores are equal when they hold the same kinds (converted values are not comparable).
    friend bool operator==(const ScopeValueStore& a, const ScopeValueStore& b);

private:
    mutable std::mutex lock_;
    mutable std::map<std::type_index, std::shared_ptr<const void>> values_;
};

// The part of the application context the command bridge consults. The shell keeps it behind
// one lock of its own; the scope stores carry their own locks.
struct AccessControl {
    PermissionCatalog catalog;
    GrantTables grants;
    // One store per number of grants.commandScopes, made when the tables are set.
    std::map<std::uint64_t, ScopeValueStore> commandScopeCache;
    ScopeValueStore globalScopeCache;
    // When true, the application's own commands are checked on own pages too.
    bool hasAppManifest = false;

    friend bool operator==(const AccessControl&, const AccessControl&) = default;
};

// The built-in access control: the full permission catalog, empty grant tables and caches,
// hasAppManifest false. Cannot fail.
AccessControl build_access_control();

// ---------------------------------------------------------------------------------------------
// The bridge decision.

// "*" matches any run of characters ("/" included); every other character matches itself,
// byte for byte (case-sensitive). The pattern must cover the whole text.
bool wildcard_match(std::string_view pattern, std::string_view text);

// What the shell's bridge received: the full command text, the key the call carries, the
// calling page's address, and the labels of the calling window and webview.
struct BridgeCall {
    std::string_view command;
    std::string_view key;
    std::string_view pageUrl;
    std::string_view windowLabel;
    std::string_view webviewLabel;
};

// What only the shell knows.
struct ShellFacts {
    std::string_view runKey;                          // this run's bridge key; an empty key admits nothing
    std::span<const std::string_view> customSchemes;  // custom protocols registered with the shell
    std::string_view ownPageProtocolUrl;              // e.g. "<scheme>://localhost"
    std::string_view channelFetchCommand;             // full command text of the channel's fetch
};

enum class BridgeVerdictKind { NoAnswer, Reject, DispatchPlugin, DispatchApp };

struct BridgeVerdict {
    BridgeVerdictKind kind = BridgeVerdictKind::NoAnswer;
    std::string text;     // Reject: the text the page's call fails with
    std::string plugin;   // DispatchPlugin: the plug-in name
    std::string command;  // DispatchPlugin: the command name; DispatchApp: the application command

    friend bool operator==(const BridgeVerdict&, const BridgeVerdict&) = default;
};

// The two forms of a full command text: "plugin:NAME|COMMAND" (plug-in) or anything else
// (application; the whole text is the command name).
struct CommandForm {
    bool isPlugin = false;
    std::string_view plugin;   // up to the first "|", or the whole rest when there is none
    std::string_view command;  // after the first "|" up to the next "|" or the end; empty without "|"

    friend bool operator==(const CommandForm&, const CommandForm&) = default;
};
CommandForm command_form(std::string_view commandText);

// Whether the page counts as one of the application's own pages: the scheme and host of the
// shell's own page protocol, the scheme, host and port of frontendSource (may be null), or a
// registered custom scheme.
bool is_own_page(const ParsedUrl& page, const ParsedUrl* frontendSource, const ShellFacts& facts);

// The calling page as grants see it.
struct CallOrigin {
    bool ownPage = false;
    std::string_view pageUrl;
};

struct AccessCheck {
    std::optional<std::vector<ResolvedGrant>> grants;  // none: the call has no grant
    bool hasAppManifest = false;
};

// Reads the deny and allow tables and hasAppManifest under `aclLock`, which the caller must not
// hold, and releases it before returning.
AccessCheck check_command_access(const AccessControl& acl, std::mutex& aclLock, std::string_view commandText,
                                 std::string_view windowLabel, std::string_view webviewLabel,
                                 const CallOrigin& origin);

// The whole decision for one call. Takes `aclLock` (which must not be held by the caller) only
// while the tables are read; never writes either key anywhere. `frontendSource` may be null
// when the application's pages do not come from a URL.
//   NoAnswer:       the call does not carry the run's key; drop it without an answer.
//   Reject:         the page's call fails with `text` ("Command X not allowed by ACL").
//   DispatchPlugin: hand to plug-in `plugin`, command `command`; when no plug-in has that name
//                   answer plugin_not_found_text(plugin), when it lacks the command
//                   command_not_found_text(command).
//   DispatchApp:    hand to the application's command handler; when it handles nothing,
//                   answer command_not_found_text(command).
BridgeVerdict decide_bridge_call(const AccessControl& acl, std::mutex& aclLock, const ParsedUrl* frontendSource,
                                 const BridgeCall& call, const ShellFacts& facts);

std::string not_allowed_by_acl_text(std::string_view commandText);  // "Command " + text + " not allowed by ACL"
std::string command_not_found_text(std::string_view commandName);   // "Command " + name + " not found"
std::string plugin_not_found_text(std::string_view pluginName);     // "plugin " + name + " not found"

// ---------------------------------------------------------------------------------------------
// The URL-launching plug-in's scope.

// The "url" patterns of the opener's scope values, deny and allow.
struct OpenerUrlScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    friend bool operator==(const OpenerUrlScope&, const OpenerUrlScope&) = default;
};

// Converts scope values ({"url": pattern}); values without a text "url" member are skipped.
OpenerUrlScope opener_url_scope_from(const ResolvedScope& scope);

// The scope of a granted "open_url" call: the command scopes its grants name and the opener's
// global scope, each converted once and kept in the access control's caches.
OpenerUrlScope opener_scope_for_call(const AccessControl& acl, std::span<const ResolvedGrant> grants);

// Deny before allow. A URL that matches an allow pattern is permitted only when the call names
// no application; otherwise fails with "Not allowed to open url " + url (+ " with " + app).
Result<void> check_open_url_scope(const OpenerUrlScope& scope, std::string_view url,
                                  std::optional<std::string_view> withApplication);

}  // namespace vespera
