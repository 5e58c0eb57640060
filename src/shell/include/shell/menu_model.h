#pragma once
// The menu model: a menu bar of menus of standard items. Portable; the back end renders it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vespera::shell {

// Identifiers of the two menus that the platform is told about; every other menu and item
// gets a fresh identifier from a process-wide counter.
inline constexpr std::string_view WINDOW_MENU_ID = "vespera.menu.window";
inline constexpr std::string_view HELP_MENU_ID = "vespera.menu.help";

enum class ItemKind {
    About, Separator, Services, Hide, HideOthers, Quit, CloseWindow, Undo, Redo, Cut, Copy,
    Paste, SelectAll, Fullscreen, Minimize, Maximize,
};

// What choosing an item does; the back end maps each to its platform's counterpart.
enum class StandardAction {
    None, ShowAbout, Hide, HideOthers, Terminate, PerformClose, Undo, Redo, Cut, Copy, Paste,
    SelectAll, ToggleFullScreen, PerformMiniaturize, PerformZoom,
};

// Modifier bits of a key equivalent, named after the keys the user presses.
enum Modifier : std::uint8_t {
    MOD_COMMAND = 1,  // the Meta or Super modifier
    MOD_SHIFT = 2,
    MOD_OPTION = 4,  // Alt
    MOD_CONTROL = 8,
};

struct KeyEquivalent {
    char key = 0;  // a lower-case letter
    std::uint8_t modifiers = 0;
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

// What the About item carries; every field optional.
struct AboutInfo {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> shortVersion;
    std::optional<std::vector<std::string>> authors;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> websiteLabel;
    std::optional<std::string> credits;
    std::optional<std::vector<std::uint8_t>> icon;  // image bytes
};

struct Menu;

struct MenuItem {
    ItemKind kind = ItemKind::Separator;
    std::string label;  // stored with mnemonic marks; the back end shows filter_mnemonics(label)
    std::optional<KeyEquivalent> key;
    StandardAction action = StandardAction::None;
    bool enabled = true;
    std::string id;
    std::optional<AboutInfo> about;   // About only
    std::shared_ptr<Menu> submenu;    // Services only: a new, empty menu
};

struct Menu {
    std::string title;
    std::string id;
    bool enabled = true;
    bool autoenablesItems = false;  // items are never validated away
    std::vector<MenuItem> items;
};

struct MenuBar {
    std::string id;
    bool autoenablesItems = false;
    std::vector<Menu> menus;
};

// What a menu bar identifier names: a menu, an item, or nothing.
using MenuLookup = std::variant<std::monostate, const Menu*, const MenuItem*>;
MenuLookup find_menu_entry(const MenuBar& bar, std::string_view id);

// A fresh identifier from the process-wide counter.
std::string next_menu_id();

// The text the user reads: "&&" becomes "&", a single "&" is dropped (also at the end).
std::string filter_mnemonics(std::string_view label);

// The stored label of a kind. About, Hide and Quit carry the name under which the operating
// system knows the running application (trimmed, "&" doubled), or the bare word without one.
std::string default_item_label(ItemKind kind, std::optional<std::string_view> osApplicationName);

// Creates a standard item of the kind with its default label, key equivalent and action.
MenuItem make_standard_item(ItemKind kind, std::optional<std::string_view> osApplicationName,
                            std::optional<AboutInfo> about = std::nullopt);

// The facts the default menu is made from.
struct MenuFacts {
    std::string name;     // PackageIdentity.name
    std::string version;  // PackageIdentity.version, dotted text
    std::optional<std::string> copyright;  // bundle settings
    std::optional<std::string> publisher;  // bundle settings
    std::optional<std::string> osApplicationName;
};

// The six menus in order: the application menu, File, Edit, View, Window, Help.
MenuBar build_default_menu_bar(const MenuFacts& facts);

}  // namespace vespera::shell
