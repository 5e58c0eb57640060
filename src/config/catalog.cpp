// The built-in permission catalog as one table, and the rule that turns a row into a manifest.

#include <array>
#include <string_view>

#include "config/permission_catalog.h"
#include "platform/fatal.h"

namespace vespera {
namespace {

using Names = std::string_view;

// ---- "core" (umbrella): no commands; its group names the nine core module defaults.
constexpr std::array<Names, 0> CORE_COMMANDS{};
// These members have the form module key plus ":default", pointing at the groups of other rows,
// while the other arrays name permissions of their own row. A renamed core module key must be
// changed here as well. The opener module is not part of this group.
constexpr std::array<Names, 9> CORE_DEFAULT{
    "core:path:default",    "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",       "core:image:default",
    "core:resources:default", "core:menu:default",    "core:tray:default",
};

// ---- "core:app"
constexpr std::array<Names, 16> APP_COMMANDS{
    "app_hide",          "app_show",           "bundle_type",   "default_window_icon",
    "exit",              "fetch_data_store_identifiers",        "identifier",
    "name",              "register_listener",  "remove_data_store",
    "remove_listener",   "set_app_theme",      "set_dock_visibility",
    "supports_multiple_windows", SHELL_VERSION_COMMAND, "version",
};
// Half of the commands stay out of the group, among them exit, app_hide, set_app_theme and
// remove_data_store; they still get allow and deny entries that can be named one by one. No
// literal above yields "allow-toolkit-version", so that member depends on the text of
// SHELL_VERSION_COMMAND and the two have to change together.
constexpr std::array<Names, 8> APP_DEFAULT{
    "allow-version",           "allow-name",           "allow-toolkit-version",
    "allow-identifier",        "allow-bundle-type",    "allow-register-listener",
    "allow-remove-listener",   "allow-supports-multiple-windows",
};

// ---- "core:event"
constexpr std::array<Names, 4> EVENT_COMMANDS{"emit", "emit_to", "listen", "unlisten"};
// Covers all four event commands; the order of members need not follow the command array.
constexpr std::array<Names, 4> EVENT_DEFAULT{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

// ---- "core:image"
constexpr std::array<Names, 5> IMAGE_COMMANDS{"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<Names, 5> IMAGE_DEFAULT{"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                             "allow-size"};

// ---- "core:menu"
constexpr std::array<Names, 22> MENU_COMMANDS{
    "append",          "create_default",  "get",
    "insert",          "is_checked",      "is_enabled",
    "items",           "new",             "popup",
    "prepend",         "remove",          "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",     "set_icon",        "set_text",
    "text",
};
// All 22 menu commands are in the group. The stated size has to follow the list: one name too many
// fails to compile, but a name removed without lowering the number leaves an empty view at the
// end. Here that would become an empty group member, and in a command array it would produce
// entries called "allow-" and "deny-".
constexpr std::array<Names, 22> MENU_DEFAULT{
    "allow-new",          "allow-append",          "allow-prepend",
    "allow-insert",       "allow-remove",          "allow-remove-at",
    "allow-items",        "allow-get",             "allow-popup",
    "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
    "allow-text",         "allow-set-text",        "allow-is-enabled",
    "allow-set-enabled",  "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked",
    "allow-set-icon",
};

// ---- "core:path"
constexpr std::array<Names, 8> PATH_COMMANDS{"basename", "dirname",   "extname", "is_absolute",
                                             "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::array<Names, 8> PATH_DEFAULT{
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

// ---- "core:resources"
constexpr std::array<Names, 1> RESOURCES_COMMANDS{"close"};
constexpr std::array<Names, 1> RESOURCES_DEFAULT{"allow-close"};

// ---- "core:tray"
constexpr std::array<Names, 12> TRAY_COMMANDS{
    "get_by_id",       "new",           "remove_by_id",
    "set_icon",        "set_icon_as_template", "set_icon_with_as_template",
    "set_menu",        "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title",       "set_tooltip",   "set_visible",
};
// All twelve tray commands are included, so a new tray command needs a line here too if it is to
// be part of the default.
constexpr std::array<Names, 12> TRAY_DEFAULT{
    "allow-new",         "allow-get-by-id",       "allow-remove-by-id",
    "allow-set-icon",    "allow-set-menu",        "allow-set-tooltip",
    "allow-set-title",   "allow-set-visible",     "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click",
};

// ---- "core:webview"
constexpr std::array<Names, 18> WEBVIEW_COMMANDS{
    "clear_all_browsing_data", "create_webview",           "create_webview_window",
    "get_all_webviews",        "internal_toggle_devtools", "print",
    "reparent",                "set_webview_auto_resize",  "set_webview_background_color",
    "set_webview_focus",       "set_webview_position",     "set_webview_size",
    "set_webview_zoom",        "webview_close",            "webview_hide",
    "webview_position",        "webview_show",             "webview_size",
};
// Only four of the 18 commands: three that read state and the devtools toggle. Creating, closing,
// moving or resizing a webview has to be granted by its own identifier.
constexpr std::array<Names, 4> WEBVIEW_DEFAULT{"allow-get-all-webviews", "allow-webview-position",
                                               "allow-webview-size", "allow-internal-toggle-devtools"};

// ---- "core:window"
constexpr std::array<Names, 79> WINDOW_COMMANDS{
    "activity_name",          "available_monitors",       "center",
    "close",                  "create",                   "current_monitor",
    "cursor_position",        "destroy",                  "get_all_windows",
    "hide",                   "inner_position",           "inner_size",
    "internal_toggle_maximize", "is_always_on_top",       "is_closable",
    "is_decorated",           "is_enabled",               "is_focused",
    "is_fullscreen",          "is_maximizable",           "is_maximized",
    "is_minimizable",         "is_minimized",             "is_resizable",
    "is_visible",             "maximize",                 "minimize",
    "monitor_from_point",     "outer_position",           "outer_size",
    "primary_monitor",        "request_user_attention",   "scale_factor",
    "scene_identifier",       "set_always_on_bottom",     "set_always_on_top",
    "set_background_color",   "set_badge_count",          "set_badge_label",
    "set_closable",           "set_content_protected",    "set_cursor_grab",
    "set_cursor_icon",        "set_cursor_position",      "set_cursor_visible",
    "set_decorations",        "set_effects",              "set_enabled",
    "set_focus",              "set_focusable",            "set_fullscreen",
    "set_fullscreen_on_monitor", "set_icon",              "set_ignore_cursor_events",
    "set_max_size",           "set_maximizable",          "set_min_size",
    "set_minimizable",        "set_overlay_icon",         "set_position",
    "set_progress_bar",       "set_resizable",            "set_shadow",
    "set_simple_fullscreen",  "set_size",                 "set_size_constraints",
    "set_skip_taskbar",       "set_theme",                "set_title",
    "set_title_bar_style",    "set_visible_on_all_workspaces", "show",
    "start_dragging",         "start_resize_dragging",    "theme",
    "title",                  "toggle_maximize",          "unmaximize",
    "unminimize",
};
// Covers 28 of the 79 commands, nearly all of them queries. No set_ command is included, nor are
// create, close, show or start_dragging. The exception to the read-only pattern is
// internal_toggle_maximize; the plain toggle_maximize stays outside.
constexpr std::array<Names, 28> WINDOW_DEFAULT{
    "allow-get-all-windows",   "allow-scale-factor",      "allow-inner-position",
    "allow-outer-position",    "allow-inner-size",        "allow-outer-size",
    "allow-is-fullscreen",     "allow-is-minimized",      "allow-is-maximized",
    "allow-is-focused",        "allow-is-decorated",      "allow-is-resizable",
    "allow-is-maximizable",    "allow-is-minimizable",    "allow-is-closable",
    "allow-is-visible",        "allow-is-enabled",        "allow-title",
    "allow-current-monitor",   "allow-primary-monitor",   "allow-monitor-from-point",
    "allow-available-monitors", "allow-cursor-position",  "allow-theme",
    "allow-is-always-on-top",  "allow-activity-name",     "allow-scene-identifier",
    "allow-internal-toggle-maximize",
};

// ---- "opener" (the URL-launching plug-in)
constexpr std::array<Names, 3> OPENER_COMMANDS{"open_path", "open_url", "reveal_item_in_dir"};
// "allow-default-urls" has no command behind it. It refers to the extra entry that
// entries_from_row adds for a row whose last field is true, so its text has to agree with
// DEFAULT_URLS_PERMISSION. open_path is left out of the group.
constexpr std::array<Names, 3> OPENER_DEFAULT{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};

// The table, in byte order of the module keys.
constexpr std::array<CatalogRow, 11> ROWS{{
    {"core", CORE_COMMANDS, CORE_DEFAULT, false},
    {"core:app", APP_COMMANDS, APP_DEFAULT, false},
    {"core:event", EVENT_COMMANDS, EVENT_DEFAULT, false},
    {"core:image", IMAGE_COMMANDS, IMAGE_DEFAULT, false},
    {"core:menu", MENU_COMMANDS, MENU_DEFAULT, false},
    {"core:path", PATH_COMMANDS, PATH_DEFAULT, false},
    {"core:resources", RESOURCES_COMMANDS, RESOURCES_DEFAULT, false},
    {"core:tray", TRAY_COMMANDS, TRAY_DEFAULT, false},
    {"core:webview", WEBVIEW_COMMANDS, WEBVIEW_DEFAULT, false},
    {"core:window", WINDOW_COMMANDS, WINDOW_DEFAULT, false},
    {"opener", OPENER_COMMANDS, OPENER_DEFAULT, true},
}};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const CatalogRow> catalog_rows() { return ROWS; }

// Turns a command name into the tail of a permission identifier by changing underscores only:
// "set_icon_as_template" becomes "set-icon-as-template". Two commands of one row that differ only
// in '_' against '-' would get the same identifier, and the later entry would replace the earlier
// one in the manifest.
std::string permission_suffix(std::string_view command) {
    std::string suffix(command);
    for (char& c : suffix) {
        if (c == '_') c = '-';
    }
    return suffix;
}

// Yields four separate objects, one per pattern, the first being {"url": "mailto:*"}. Each becomes
// its own value in the scope list.
std::vector<JsonValue> default_url_scope() {
    std::vector<JsonValue> values;
    for (std::string_view pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        // It has to start as an empty object: a default-constructed value is null, which
        // insert_json_member answers with an error.
        JsonValue object = JsonValue::object();
        require(insert_json_member(object, "url", JsonValue(std::string(pattern))));
        values.push_back(std::move(object));
    }
    return values;
}

// Expands a row into the URL entry if asked for, then one allow entry per command, then one deny
// entry per command. The opener row gives 1 + 3 + 3 = 7 entries; the core row has no commands and
// gives none.
std::vector<PermissionEntry> entries_from_row(const CatalogRow& row) {
    std::vector<PermissionEntry> entries;
    // This is the exact final count, so the vector does not reallocate while it is filled; for
    // core:window it is 79 * 2 = 158.
    entries.reserve(row.commands.size() * 2 + (row.withDefaultUrls ? 1 : 0));
    // This entry carries scope values only. It lists no allowed or denied command, so the commands
    // themselves come from the other entries.
    if (row.withDefaultUrls) {
        PermissionEntry urls;
        urls.identifier = std::string(DEFAULT_URLS_PERMISSION);
        urls.scopeAllow = default_url_scope();
        entries.push_back(std::move(urls));
    }
    for (std::string_view command : row.commands) {
        PermissionEntry allow;
        allow.identifier = "allow-" + permission_suffix(command);
        // The command keeps its original spelling here, and only the identifier is hyphenated:
        // "open_url" is listed under "allow-open-url".
        allow.allowedCommands.emplace_back(command);
        entries.push_back(std::move(allow));
    }
    // Denials are entries of their own, so a command can be refused without touching its allow
    // entry. None of the default groups above names a deny entry.
    for (std::string_view command : row.commands) {
        PermissionEntry deny;
        deny.identifier = "deny-" + permission_suffix(command);
        deny.deniedCommands.emplace_back(command);
        entries.push_back(std::move(deny));
    }
    return entries;
}

// The default group is copied from the row as plain names, with no check that each has an entry in
// the permissions map. A misspelled member would therefore pass through here unnoticed.
PermissionManifest manifest_from_row(const CatalogRow& row) {
    PermissionManifest manifest;
    manifest.defaultGroup = PermissionGroup{"default", "", {row.defaultMembers.begin(), row.defaultMembers.end()}};
    // The loop keeps the returned vector alive until it ends, and the non-const reference lets
    // each entry be moved into the map instead of copied.
    for (PermissionEntry& entry : entries_from_row(row)) {
        // The identifier is read before the call because function arguments have no fixed
        // evaluation order: read inside the call, it might come from an entry already moved from.
        std::string key = entry.identifier;  // the map keeps a copy of its own
        // The table has no repeated identifier, so nothing is displaced.
        (void)insert_permission_entry(manifest.permissions, std::move(key), std::move(entry));
    }
    return manifest;
}

// Builds a new catalog on each call, with one manifest for each of the eleven rows. The core row
// still gets a manifest, holding a default group and no permissions.
PermissionCatalog build_permission_catalog() {
    PermissionCatalog catalog;
    // Module keys must stay unique in the table. The displaced manifest is discarded below, so a
    // repeated key would silently replace the earlier row's manifest.
    for (const CatalogRow& row : ROWS) {
        std::string key(row.key);
        PermissionManifest manifest = manifest_from_row(row);
        (void)insert_permission_manifest(catalog, std::move(key), std::move(manifest));
    }
    return catalog;
}

}  // namespace vespera
