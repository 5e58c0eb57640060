/*
 * Builds the default menu bar from a set of facts or an AppContext, reads it back, and installs it
 * in fake hosts. Labels are stored with & marks and read through filter_mnemonics; entries are
 * found by identifier, which is how the Window and Help menus reach the host. The install tests
 * record the order of host calls and what happens on an error or a missing identifier. The set-up
 * test follows the bar into the registry, then to the host, then into the application-wide slot,
 * from which windows take their menu.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/app_context.h"
#include "platform/semver.h"
#include "shell/menu.h"
#include "shell/menu_model.h"

namespace vespera::shell {
namespace {

// osName is the operating system's name for the application, and nullopt means it has none. The
// first field stays "Vespera", which lets tests vary the two apart.
MenuFacts vespera_facts(std::optional<std::string> osName = "Vespera") {
    return MenuFacts{"Vespera", "1.0.0", std::nullopt, std::nullopt, std::move(osName)};
}

// The table lists items in order, menu by menu. Help has no row because it is empty, so its
// presence shows up in the title list.
TEST(MenuModel, DefaultMenuBarAsTheUserReadsIt) {
    struct Row {
        std::string_view menu;
        ItemKind kind;
        std::string_view label;  // after the mnemonic filter
        char key;
        std::uint8_t modifiers;
        StandardAction action;
    };
    constexpr std::uint8_t CMD = MOD_COMMAND;
    const std::vector<Row> expected = {
        {"Vespera", ItemKind::About, "About Vespera", 0, 0, StandardAction::ShowAbout},
        {"Vespera", ItemKind::Separator, "", 0, 0, StandardAction::None},
        {"Vespera", ItemKind::Services, "Services", 0, 0, StandardAction::None},
        {"Vespera", ItemKind::Separator, "", 0, 0, StandardAction::None},
        {"Vespera", ItemKind::Hide, "Hide Vespera", 'h', CMD, StandardAction::Hide},
        {"Vespera", ItemKind::HideOthers, "Hide Others", 'h', MOD_OPTION | CMD, StandardAction::HideOthers},
        {"Vespera", ItemKind::Separator, "", 0, 0, StandardAction::None},
        {"Vespera", ItemKind::Quit, "Quit Vespera", 'q', CMD, StandardAction::Terminate},
        {"File", ItemKind::CloseWindow, "Close Window", 'w', CMD, StandardAction::PerformClose},
        {"Edit", ItemKind::Undo, "Undo", 'z', CMD, StandardAction::Undo},
        {"Edit", ItemKind::Redo, "Redo", 'z', MOD_SHIFT | CMD, StandardAction::Redo},
        {"Edit", ItemKind::Separator, "", 0, 0, StandardAction::None},
        {"Edit", ItemKind::Cut, "Cut", 'x', CMD, StandardAction::Cut},
        {"Edit", ItemKind::Copy, "Copy", 'c', CMD, StandardAction::Copy},
        {"Edit", ItemKind::Paste, "Paste", 'v', CMD, StandardAction::Paste},
        {"Edit", ItemKind::SelectAll, "Select All", 'a', CMD, StandardAction::SelectAll},
        {"View", ItemKind::Fullscreen, "Toggle Full Screen", 'f', MOD_CONTROL | CMD, StandardAction::ToggleFullScreen},
        {"Window", ItemKind::Minimize, "Minimize", 'm', CMD, StandardAction::PerformMiniaturize},
        {"Window", ItemKind::Maximize, "Zoom", 0, 0, StandardAction::PerformZoom},
        {"Window", ItemKind::Separator, "", 0, 0, StandardAction::None},
        {"Window", ItemKind::CloseWindow, "Close Window", 'w', CMD, StandardAction::PerformClose},
    };

    const MenuBar bar = build_default_menu_bar(vespera_facts());
    std::vector<std::string> titles;
    std::vector<Row> actual;  // views into `bar`
    for (const Menu& menu : bar.menus) {
        titles.push_back(menu.title);
        EXPECT_TRUE(menu.enabled);
        EXPECT_FALSE(menu.autoenablesItems);
        for (const MenuItem& item : menu.items) {
            EXPECT_TRUE(item.enabled) << item.label;
            // Row holds string views, so bar has to outlive actual. An item without a key becomes
            // 0 for both key and modifiers, as in the table.
            actual.push_back(Row{menu.title, item.kind, item.label, item.key ? item.key->key : char(0),
                                 item.key ? item.key->modifiers : std::uint8_t(0), item.action});
            // An extra item stops the test here, before the next line could index past the end of
            // expected.
            ASSERT_LE(actual.size(), expected.size());
            const Row& want = expected[actual.size() - 1];
            EXPECT_EQ(menu.title, want.menu);
            EXPECT_EQ(item.kind, want.kind) << want.label;
            EXPECT_EQ(filter_mnemonics(item.label), want.label);
            EXPECT_EQ(actual.back().key, want.key) << want.label;
            EXPECT_EQ(actual.back().modifiers, want.modifiers) << want.label;
            EXPECT_EQ(item.action, want.action) << want.label;
        }
    }
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(titles, (std::vector<std::string>{"Vespera", "File", "Edit", "View", "Window", "Help"}));
    EXPECT_FALSE(bar.autoenablesItems);
}

// The & marks stay in the model and come out when a label is read; filtering while building would
// fail here. The set folds the two Close Window items into one entry.
TEST(MenuModel, StoredLabelsKeepTheirMnemonicMarks) {
    const MenuBar bar = build_default_menu_bar(vespera_facts());
    std::set<std::string> stored;
    for (const Menu& menu : bar.menus)
        for (const MenuItem& item : menu.items) stored.insert(item.label);
    for (std::string_view label : {"C&lose Window", "Cu&t", "&Copy", "&Paste", "Select &All", "&Minimize"}) {
        EXPECT_TRUE(stored.count(std::string(label))) << label;
    }
}

// The lookup result is a variant: a Menu pointer for the two fixed identifiers, monostate for an
// unknown one. std::get throws when the variant holds another alternative, so a wrong kind ends
// the test.
TEST(MenuModel, WindowAndHelpMenusAndTheAboutInfo) {
    const MenuBar bar = build_default_menu_bar(vespera_facts());
    ASSERT_TRUE(std::holds_alternative<const Menu*>(find_menu_entry(bar, WINDOW_MENU_ID)));
    EXPECT_EQ(std::get<const Menu*>(find_menu_entry(bar, WINDOW_MENU_ID))->title, "Window");
    const Menu* help = std::get<const Menu*>(find_menu_entry(bar, HELP_MENU_ID));
    EXPECT_EQ(help->title, "Help");
    EXPECT_TRUE(help->items.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(find_menu_entry(bar, "no such id")));

    const MenuItem& about = bar.menus[0].items[0];
    ASSERT_TRUE(about.about.has_value());
    EXPECT_EQ(about.about->name, "Vespera");
    EXPECT_EQ(about.about->version, "1.0.0");
    EXPECT_FALSE(about.about->copyright || about.about->authors || about.about->shortVersion ||
                 about.about->comments || about.about->license || about.about->website ||
                 about.about->websiteLabel || about.about->credits || about.about->icon);

    MenuFacts withBundle = vespera_facts();
    withBundle.copyright = "(c) Vespera";
    withBundle.publisher = "Vespera Inc.";
    const MenuBar other = build_default_menu_bar(withBundle);
    EXPECT_EQ(other.menus[0].items[0].about->copyright, "(c) Vespera");
    EXPECT_EQ(other.menus[0].items[0].about->authors, std::vector<std::string>{"Vespera Inc."});

    const MenuItem& services = bar.menus[0].items[2];
    ASSERT_TRUE(services.submenu);
    EXPECT_TRUE(services.submenu->items.empty());
    EXPECT_TRUE(services.submenu->autoenablesItems);  // the one menu left as the platform makes it
}

TEST(MenuModel, IdentifiersAreUniqueAndFollowTheCreationOrder) {
    const MenuBar first = build_default_menu_bar(vespera_facts());
    const MenuBar second = build_default_menu_bar(vespera_facts());
    std::set<std::string> ids;
    std::size_t count = 0;
    // Reads the digits after the last dot. Comparing numbers matters: as text, "10" would sort
    // before "9".
    auto number = [](const std::string& id) { return std::stoull(id.substr(id.rfind('.') + 1)); };
    for (const MenuBar* bar : {&first, &second}) {
        ids.insert(bar->id);
        ++count;
        for (const Menu& menu : bar->menus) {
            ids.insert(menu.id);
            ++count;
            for (const MenuItem& item : menu.items) {
                ids.insert(item.id);
                ++count;
            }
        }
    }
    // The two fixed identifiers repeat across bars; every other one is fresh.
    EXPECT_EQ(ids.size(), count - 2);
    // Window items first, then the application menu's items, its menu, File, Edit, View, the bar.
    const auto& m = first.menus;
    // The checks compare the end of one group with the start of the next. The Window menu's own
    // identifier is fixed and says nothing about order, so its last item is used instead.
    EXPECT_LT(number(m[4].items.back().id), number(m[0].items.front().id));
    EXPECT_LT(number(m[0].items.back().id), number(m[0].id));
    EXPECT_LT(number(m[0].id), number(m[1].items.front().id));
    EXPECT_LT(number(m[1].id), number(m[2].items.front().id));
    EXPECT_LT(number(m[3].id), number(first.id));
}

// A doubled & reads as one literal &, and a single & vanishes. Pairs are taken from the left:
// "&&&" gives one & for the first two, and the third, with nothing after it, is dropped. In
// "a&b&c" both marks go and the letters stay.
TEST(MenuModel, MnemonicFilter) {
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"C&lose Window", "Close Window"},
             {"&&", "&"},
             {"Tom && Jerry", "Tom & Jerry"},
             {"&&&", "&"},
             {"&&&&", "&&"},
             {"end&", "end"},
             {"&", ""},
             {"", ""},
             {"no marks", "no marks"},
             {"a&b&c", "abc"},
         }) {
        EXPECT_EQ(filter_mnemonics(c.in), c.out) << c.in;
    }
}

// The name is trimmed, Unicode spaces included, and when nothing is left the label is the bare
// verb without a trailing space. An & in the name has to be doubled when the label is built, or
// the filter would take it for a mark: "Salt & Pepper" is stored with && and reads as typed.
TEST(MenuModel, LabelsFromTheOperatingSystemsNameForTheApplication) {
    struct Case {
        std::optional<std::string> osName;
        std::string_view about, hide, quit;  // as the user reads them
    };
    for (const Case& c : std::vector<Case>{
             {"Vespera", "About Vespera", "Hide Vespera", "Quit Vespera"},
             {std::nullopt, "About", "Hide", "Quit"},
             {"", "About", "Hide", "Quit"},
             {" \t\n ", "About", "Hide", "Quit"},
             {"\xC2\xA0\xE3\x80\x80", "About", "Hide", "Quit"},  // no-break and ideographic spaces
             {"  Vespera  ", "About Vespera", "Hide Vespera", "Quit Vespera"},
             {"Salt & Pepper", "About Salt & Pepper", "Hide Salt & Pepper", "Quit Salt & Pepper"},
             {"&", "About &", "Hide &", "Quit &"},
             {"Other Name", "About Other Name", "Hide Other Name", "Quit Other Name"},
         }) {
        const MenuBar bar = build_default_menu_bar(vespera_facts(c.osName));
        // Indexes 0, 4 and 7 are About, Hide and Quit in the application menu.
        const auto& items = bar.menus[0].items;
        const std::string what = c.osName ? "'" + *c.osName + "'" : "none";
        EXPECT_EQ(filter_mnemonics(items[0].label), c.about) << what;
        EXPECT_EQ(filter_mnemonics(items[4].label), c.hide) << what;
        EXPECT_EQ(filter_mnemonics(items[7].label), c.quit) << what;
        // The application menu's title is PackageIdentity.name, not the operating system's name.
        EXPECT_EQ(bar.menus[0].title, "Vespera");
    }
    // The stored label is compared here, before the filter, so the doubled & is visible.
    EXPECT_EQ(default_item_label(ItemKind::Quit, "A&B"), "Quit A&&B");
}

// Takes the platform's place and keeps a log of the calls made to it. Setting failAt to the text
// of a log entry makes the call with that entry fail.
class RecordingHost : public MenuHost {
public:
    std::vector<std::string> calls;
    std::optional<std::string> failAt;
    Result<void> step(std::string what) {
        // Logged before the failure check, so a failing call is counted as well.
        calls.push_back(what);
        if (failAt && *failAt == what) return make_error("MenuError", what + " failed");
        return success();
    }
    Result<void> set_main_menu(std::shared_ptr<const MenuBar> bar) override {
        return step("main:" + bar->id);
    }
    Result<void> set_as_windows_menu(const Menu& menu) override { return step("windows:" + menu.title); }
    Result<void> set_as_help_menu(const Menu& menu) override { return step("help:" + menu.title); }
};

TEST(MenuInstall, MainMenuThenWindowsThenHelp) {
    auto bar = std::make_shared<const MenuBar>(build_default_menu_bar(vespera_facts()));
    RecordingHost host;
    ASSERT_TRUE(install_default_menu(host, bar).ok());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"main:" + bar->id, "windows:Window", "help:Help"}));
}

// A failure at the second call leaves two log entries, main and windows. Help is not reached, and
// the host's own error text is passed on.
TEST(MenuInstall, TheFirstErrorEndsTheInstall) {
    auto bar = std::make_shared<const MenuBar>(build_default_menu_bar(vespera_facts()));
    RecordingHost host;
    host.failAt = "windows:Window";
    auto r = install_default_menu(host, bar);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "windows:Window failed");
    EXPECT_EQ(host.calls.size(), 2u);
}

// A lookup that finds nothing, or finds an item, is passed over without an error, so set_main_menu
// is the one call logged. The bar is a plain local here because the shared one is const and could
// not be edited.
TEST(MenuInstall, MissingOrNonMenuIdentifiersAreSkipped) {
    MenuBar bar = build_default_menu_bar(vespera_facts());
    bar.menus.pop_back();                     // no Help menu
    bar.menus[4].id = "renamed";              // no Window menu under its identifier
    bar.menus[0].items[0].id = std::string(HELP_MENU_ID);  // an item, not a menu
    RecordingHost host;
    ASSERT_TRUE(install_default_menu(host, std::make_shared<const MenuBar>(bar)).ok());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"main:" + bar.id}));
}

// Adopting from an empty slot leaves the window without an entry. Once the slot is filled, a
// window gets the very same bar, marked as application-wide.
TEST(MenuInstall, WindowsWithoutAMenuGetTheApplicationWideOne) {
    AppMenuSlot slot;
    WindowMenus windows;
    adopt_app_menu_for_window(windows, slot, "early");
    EXPECT_FALSE(windows.menu_for("early").has_value());

    auto bar = std::make_shared<const MenuBar>(build_default_menu_bar(vespera_facts()));
    {
        auto lock = slot.lock_app_menu();
        slot.store(bar);
    }
    adopt_app_menu_for_window(windows, slot, "main");
    auto entry = windows.menu_for("main");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->bar, bar);
    EXPECT_TRUE(entry->applicationWide);
}

}  // namespace
}  // namespace vespera::shell

namespace vespera::shell {
namespace {

// Checks, while the bar is installed, that it is already in the registry and not yet the
// application-wide menu.
class OrderCheckingHost : public MenuHost {
public:
    OrderCheckingHost(MenuRegistry& registry, AppMenuSlot& slot) : registry_(registry), slot_(slot) {}
    // Both flags start at the value that fails the test, so a set-up that never calls
    // set_main_menu is noticed.
    bool recordedBeforeInstall = false;
    bool storedBeforeInstall = true;
    Result<void> set_main_menu(std::shared_ptr<const MenuBar> bar) override {
        {
            auto lock = registry_.lock_menu_registry();  // would deadlock if the build still held it
            // Comparing shared pointers checks that the registry holds this very bar, not an equal
            // copy.
            recordedBeforeInstall = registry_.find(bar->id) == bar;
        }
        storedBeforeInstall = slot_.current_app_menu() != nullptr;
        return success();
    }
    Result<void> set_as_windows_menu(const Menu&) override { return success(); }
    Result<void> set_as_help_menu(const Menu&) override { return success(); }

private:
    MenuRegistry& registry_;
    AppMenuSlot& slot_;
};

// The host's flags show the order from inside: during the install the bar is in the registry and
// the slot is still empty. After the call the slot holds the same pointer that was returned, and
// the version parsed into the context reads "1.0.0" again in the About item.
TEST(MenuSetUp, RecordsInstallsThenStoresTheBarFromTheContext) {
    AppContext context;
    context.packageIdentity.name = "Vespera";
    context.packageIdentity.version = parse_semver("1.0.0").value();
    MenuRegistry registry;
    AppMenuSlot slot;
    OrderCheckingHost host(registry, slot);
    auto bar = set_up_default_menu(registry, slot, host, context, std::string_view("Vespera"));
    ASSERT_TRUE(bar.ok());
    EXPECT_TRUE(host.recordedBeforeInstall);
    EXPECT_FALSE(host.storedBeforeInstall);
    EXPECT_EQ(slot.current_app_menu(), *bar);
    EXPECT_EQ((*bar)->menus[0].items[0].about->version, "1.0.0");
    EXPECT_EQ(filter_mnemonics((*bar)->menus[0].items[7].label), "Quit Vespera");
}

}  // namespace
}  // namespace vespera::shell
