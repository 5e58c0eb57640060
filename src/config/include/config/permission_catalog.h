#pragma once
// The built-in permission catalog: the shell's nine command modules, the umbrella module
// "core" and the URL-launching plug-in "opener", kept as one table with a row per module.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_control.h"

namespace vespera {

// The core:app command that reports the version of the application shell itself.
inline constexpr std::string_view SHELL_VERSION_COMMAND = "toolkit_version";

// The opener entry that names no command but carries the default URL scope.
inline constexpr std::string_view DEFAULT_URLS_PERMISSION = "allow-default-urls";

// One row: the module key, its commands in byte order, its default group's members in their
// stored order, and whether it carries "allow-default-urls" (the opener only).
struct CatalogRow {
    std::string_view key;
    std::span<const std::string_view> commands;
    std::span<const std::string_view> defaultMembers;
    bool withDefaultUrls = false;
};

// The rows in byte order of their keys, "core" first and "opener" last.
std::span<const CatalogRow> catalog_rows();

// "set_always_on_top" -> "set-always-on-top".
std::string permission_suffix(std::string_view command);

// A row's entries in the order they are inserted: "allow-default-urls" when the row carries it,
// then "allow-X'" for every command X, then "deny-X'" for every command.
std::vector<PermissionEntry> entries_from_row(const CatalogRow& row);

// The manifest a row makes: its entries, the "default" group with an empty description and the
// row's members, no named groups, no scope schema.
PermissionManifest manifest_from_row(const CatalogRow& row);

// The four scope objects of "allow-default-urls", in order.
std::vector<JsonValue> default_url_scope();

// The whole catalog, built row by row in key order.
PermissionCatalog build_permission_catalog();

}  // namespace vespera
