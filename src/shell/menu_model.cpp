/*
 * Builds the default menu bar as plain data, without calling the platform. A table gives each item
 * kind its label, shortcut and action; items made from it are grouped into menus, and the menus
 * are put in bar order. An '&' in a label marks a mnemonic, so a name inserted into one has its
 * own '&' doubled, and filter_mnemonics later yields the plain text. Ids come from one
 * process-wide counter, except the fixed ones of the Window and Help menus.
 */
#include "shell/menu_model.h"

#include <array>
#include <atomic>

namespace vespera::shell {

namespace {

struct KindRow {
    ItemKind kind;
    std::string_view label;  // for About, Hide and Quit: the word before the name
    std::optional<KeyEquivalent> key;
    StandardAction action;
};

// Searched by kind, so the order of rows is free, except that row_of falls back on the second one,
// the separator. The row count is written out and must grow with a new kind.
constexpr std::array<KindRow, 16> KINDS = {{
    {ItemKind::About, "About", std::nullopt, StandardAction::ShowAbout},
    {ItemKind::Separator, "", std::nullopt, StandardAction::None},
    {ItemKind::Services, "Services", std::nullopt, StandardAction::None},
    {ItemKind::Hide, "Hide", KeyEquivalent{'h', MOD_COMMAND}, StandardAction::Hide},
    {ItemKind::HideOthers, "Hide Others", KeyEquivalent{'h', MOD_OPTION | MOD_COMMAND}, StandardAction::HideOthers},
    {ItemKind::Quit, "Quit", KeyEquivalent{'q', MOD_COMMAND}, StandardAction::Terminate},
    {ItemKind::CloseWindow, "C&lose Window", KeyEquivalent{'w', MOD_COMMAND}, StandardAction::PerformClose},
    {ItemKind::Undo, "Undo", KeyEquivalent{'z', MOD_COMMAND}, StandardAction::Undo},
    {ItemKind::Redo, "Redo", KeyEquivalent{'z', MOD_SHIFT | MOD_COMMAND}, StandardAction::Redo},
    {ItemKind::Cut, "Cu&t", KeyEquivalent{'x', MOD_COMMAND}, StandardAction::Cut},
    {ItemKind::Copy, "&Copy", KeyEquivalent{'c', MOD_COMMAND}, StandardAction::Copy},
    {ItemKind::Paste, "&Paste", KeyEquivalent{'v', MOD_COMMAND}, StandardAction::Paste},
    {ItemKind::SelectAll, "Select &All", KeyEquivalent{'a', MOD_COMMAND}, StandardAction::SelectAll},
    {ItemKind::Fullscreen, "Toggle Full Screen", KeyEquivalent{'f', MOD_CONTROL | MOD_COMMAND}, StandardAction::ToggleFullScreen},
    {ItemKind::Minimize, "&Minimize", KeyEquivalent{'m', MOD_COMMAND}, StandardAction::PerformMiniaturize},
    {ItemKind::Maximize, "Zoom", std::nullopt, StandardAction::PerformZoom},
}};

const KindRow& row_of(ItemKind kind) {
    for (const KindRow& row : KINDS) {
        if (row.kind == kind) return row;
    }
    return KINDS[1];  // unreachable: every kind has a row
}

// Length of the Unicode white-space character at the start of `s` (UTF-8), or 0.
std::size_t leading_space_length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    if (s.size() >= 2 && b0 == 0xC2) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        // U+0085 and U+00A0.
        if (b1 == 0x85 || b1 == 0xA0) return 2;
    }
    if (s.size() >= 3) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        const auto b2 = static_cast<unsigned char>(s[2]);
        if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
        // U+2000 to U+200A, U+2028, U+2029 and U+202F.
        if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
        if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
        if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Length of the Unicode white-space character that ends `s`, or 0.
std::size_t trailing_space_length(std::string_view s) {
    // Tries the last one, two and three bytes, and accepts only a suffix that is exactly one
    // white-space character. For "a" followed by U+00A0 (bytes 61 C2 A0), A0 alone gives 0, then
    // C2 A0 gives 2, which equals n.
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        if (leading_space_length(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

// A text of white space alone becomes empty, which default_item_label treats like a missing name.
std::string trim_white_space(std::string_view s) {
    while (std::size_t n = leading_space_length(s)) s.remove_prefix(n);
    while (std::size_t n = trailing_space_length(s)) s.remove_suffix(n);
    return std::string(s);
}

Menu make_menu(std::string title, std::string id, std::vector<MenuItem> items) {
    Menu menu;
    menu.title = std::move(title);
    menu.id = std::move(id);
    menu.items = std::move(items);
    return menu;
}

}  // namespace

std::string next_menu_id() {
    // The atomic increment gives each call its own number, whichever thread makes it. Relaxed
    // order is enough because no other data is published through the counter. The first id ends in
    // 1.
    static std::atomic<std::uint64_t> counter{0};
    return "vespera.menu." + std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

// The first match in bar order wins. The search covers menus, their items and the items' direct
// submenus, but not the items inside a submenu. The returned pointer refers into `bar` and must
// not outlive it.
MenuLookup find_menu_entry(const MenuBar& bar, std::string_view id) {
    for (const Menu& menu : bar.menus) {
        if (menu.id == id) return &menu;
        for (const MenuItem& item : menu.items) {
            if (item.id == id) return &item;
            if (item.submenu && item.submenu->id == id) return item.submenu.get();
        }
    }
    return std::monostate{};
}

std::string filter_mnemonics(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    // A doubled '&' becomes one and a single '&' is dropped, even at the end: "C&lose Window"
    // gives "Close Window", "R&&D" gives "R&D".
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '&') {
            out.push_back(label[i]);
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

std::string default_item_label(ItemKind kind, std::optional<std::string_view> osApplicationName) {
    const KindRow& row = row_of(kind);
    if (kind != ItemKind::About && kind != ItemKind::Hide && kind != ItemKind::Quit) {
        return std::string(row.label);
    }
    std::string name;
    if (osApplicationName) {
        for (char c : trim_white_space(*osApplicationName)) {
            name.push_back(c);
            // Doubled so that filter_mnemonics restores it: the name "R&D" makes the label "Quit
            // R&&D", which is shown as "Quit R&D".
            if (c == '&') name.push_back('&');
        }
    }
    if (name.empty()) return std::string(row.label);
    return std::string(row.label) + " " + name;
}

// Each call draws a fresh id, for separators too, so two items of one kind can be told apart. The
// `about` details are kept for the About item and dropped for other kinds.
MenuItem make_standard_item(ItemKind kind, std::optional<std::string_view> osApplicationName,
                            std::optional<AboutInfo> about) {
    const KindRow& row = row_of(kind);
    MenuItem item;
    item.kind = kind;
    item.label = default_item_label(kind, osApplicationName);
    item.key = row.key;
    item.action = row.action;
    item.id = next_menu_id();
    if (kind == ItemKind::About) item.about = std::move(about);
    if (kind == ItemKind::Services) {
        // The submenu draws a second id after the item's own, and it starts without items.
        item.submenu = std::make_shared<Menu>(make_menu("Services", next_menu_id(), {}));
        item.submenu->autoenablesItems = true;  // left as the platform makes a new menu
    }
    return item;
}

MenuBar build_default_menu_bar(const MenuFacts& facts) {
    AboutInfo about;
    about.name = facts.name;
    about.version = facts.version;
    about.copyright = facts.copyright;
    if (facts.publisher) about.authors = std::vector<std::string>{*facts.publisher};

    // A view into `facts`, which outlives its use here; the labels made from it are strings of
    // their own.
    const std::optional<std::string_view> osName =
        facts.osApplicationName ? std::optional<std::string_view>(*facts.osApplicationName) : std::nullopt;
    auto items = [&](std::initializer_list<ItemKind> kinds) {
        std::vector<MenuItem> out;
        for (ItemKind kind : kinds) out.push_back(make_standard_item(kind, osName, about));
        return out;
    };

    // Created in this order, so the counter's identifiers follow it.
    auto windowItems = items({ItemKind::Minimize, ItemKind::Maximize, ItemKind::Separator, ItemKind::CloseWindow});
    Menu window = make_menu("Window", std::string(WINDOW_MENU_ID), std::move(windowItems));
    Menu help = make_menu("Help", std::string(HELP_MENU_ID), {});
    // Services takes two ids, so these eight items use nine.
    auto appItems = items({ItemKind::About, ItemKind::Separator, ItemKind::Services, ItemKind::Separator,
                           ItemKind::Hide, ItemKind::HideOthers, ItemKind::Separator, ItemKind::Quit});
    Menu application = make_menu(facts.name, next_menu_id(), std::move(appItems));
    auto fileItems = items({ItemKind::CloseWindow});
    Menu file = make_menu("File", next_menu_id(), std::move(fileItems));
    auto editItems = items({ItemKind::Undo, ItemKind::Redo, ItemKind::Separator, ItemKind::Cut,
                            ItemKind::Copy, ItemKind::Paste, ItemKind::SelectAll});
    Menu edit = make_menu("Edit", next_menu_id(), std::move(editItems));
    auto viewItems = items({ItemKind::Fullscreen});
    Menu view = make_menu("View", next_menu_id(), std::move(viewItems));

    MenuBar bar;
    // Drawn last: if the counter started fresh, the Window items hold 1 to 4, the application menu
    // and its contents 5 to 14, File 15 and 16, Edit 17 to 24, View 25 and 26, and the bar 27.
    bar.id = next_menu_id();
    bar.menus.reserve(6);
    // The bar's order differs from the order of creation: Window and Help were made early but
    // stand at the end.
    bar.menus.push_back(std::move(application));
    bar.menus.push_back(std::move(file));
    bar.menus.push_back(std::move(edit));
    bar.menus.push_back(std::move(view));
    bar.menus.push_back(std::move(window));
    bar.menus.push_back(std::move(help));
    return bar;
}

}  // namespace vespera::shell
