// The records of access control: the three inserts, the scope-value stores, the built-in value.

#include <utility>

#include "config/access_control.h"
#include "config/permission_catalog.h"

namespace vespera {
namespace {

// Inserts or replaces; the value that was there comes back to the caller.
template <class Map, class Value>
std::optional<Value> insert_displacing(Map& map, std::string key, Value value) {
    auto it = map.find(key);
    // The passed key is used only when it is new; on a replacement the map keeps its own.
    if (it == map.end()) {
        map.emplace(std::move(key), std::move(value));
        return std::nullopt;
    }
    // The old value must leave before the assignment below overwrites it.
    std::optional<Value> displaced(std::move(it->second));
    it->second = std::move(value);
    return displaced;
}

}  // namespace

std::optional<PermissionManifest> insert_permission_manifest(PermissionCatalog& catalog, std::string moduleKey,
                                                             PermissionManifest manifest) {
    return insert_displacing(catalog, std::move(moduleKey), std::move(manifest));
}

std::optional<PermissionEntry> insert_permission_entry(PermissionMap& permissions, std::string identifier,
                                                       PermissionEntry entry) {
    return insert_displacing(permissions, std::move(identifier), std::move(entry));
}

// The outer result says whether the insert was possible, the inner optional whether a member was
// replaced, so a new name gives a success holding nullopt. An array is refused with "cannot add a
// member to a JSON array", and a null is refused too rather than turned into an object.
Result<std::optional<JsonValue>> insert_json_member(JsonValue& object, std::string name, JsonValue value) {
    if (!object.is_object()) {
        return make_error("NotAnObject", std::string("cannot add a member to a JSON ") + object.type_name());
    }
    try {
        return insert_displacing(object.get_ref<JsonValue::object_t&>(), std::move(name), std::move(value));
    } catch (const nlohmann::json::exception& e) {
        return make_error("JsonError", e.what());
    }
}

// Only the source is locked: the store under construction has a fresh mutex and no other users
// yet.
ScopeValueStore::ScopeValueStore(const ScopeValueStore& other) {
    std::lock_guard guard(other.lock_);
    values_ = other.values_;
}

ScopeValueStore& ScopeValueStore::operator=(const ScopeValueStore& other) {
    // Self-assignment would otherwise hand the same mutex to scoped_lock twice.
    if (this != &other) {
        // Both locks are taken with deadlock avoidance, so a = b and b = a on two threads cannot
        // block each other for good.
        std::scoped_lock guard(lock_, other.lock_);
        values_ = other.values_;
    }
    return *this;
}

std::size_t ScopeValueStore::kind_count() const {
    std::lock_guard guard(lock_);
    return values_.size();
}

bool operator==(const ScopeValueStore& a, const ScopeValueStore& b) {
    if (&a == &b) return true;
    std::scoped_lock guard(a.lock_, b.lock_);
    // Equal sizes let the loop test only ia for the end. It compares keys, not the values under
    // them.
    if (a.values_.size() != b.values_.size()) return false;
    for (auto ia = a.values_.begin(), ib = b.values_.begin(); ia != a.values_.end(); ++ia, ++ib) {
        if (ia->first != ib->first) return false;
    }
    return true;
}

AccessControl build_access_control() {
    AccessControl acl;
    acl.catalog = build_permission_catalog();
    // No grants are declared and there is no application manifest: the tables and caches stay
    // empty, so every command call is refused.
    acl.grants = GrantTables{};
    acl.commandScopeCache.clear();
    acl.hasAppManifest = false;
    return acl;
}

}  // namespace vespera
