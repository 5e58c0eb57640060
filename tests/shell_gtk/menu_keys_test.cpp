/*
 * Checks how the default menu bar's key equivalents translate into GTK accelerators, and that
 * menus refuse to be built off the main thread. The first two tests build the portable menu model
 * and pass its items' keys and actions through map_key_equivalent, so they need no window. The
 * last one runs in a child process because the expected outcome is an abort.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "shell/menu_model.h"
#include "shell_gtk/menu_gtk.h"

namespace vespera::gtk {
namespace {

using shell::ItemKind;

TEST(MenuKeys, KeyEquivalentsInTheLinuxConvention) {
    struct Case {
        ItemKind kind;
        guint keyval;
        guint modifiers;
    };
    const shell::MenuBar bar = shell::build_default_menu_bar({"Vespera", "1.0.0", {}, {}, "Vespera"});
    // Holds pointers into bar, which must therefore outlive the map. If a kind occurs more than
    // once, the last item wins.
    std::map<ItemKind, const shell::MenuItem*> items;
    for (const auto& menu : bar.menus)
        for (const auto& item : menu.items) items[item.kind] = &item;

    for (const Case& c : std::vector<Case>{
             {ItemKind::Hide, GDK_KEY_h, GDK_CONTROL_MASK},
             {ItemKind::HideOthers, GDK_KEY_h, GDK_CONTROL_MASK | GDK_MOD1_MASK},
             {ItemKind::Quit, GDK_KEY_q, GDK_CONTROL_MASK},
             {ItemKind::CloseWindow, GDK_KEY_w, GDK_CONTROL_MASK},
             {ItemKind::Undo, GDK_KEY_z, GDK_CONTROL_MASK},
             {ItemKind::Redo, GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
             {ItemKind::Cut, GDK_KEY_x, GDK_CONTROL_MASK},
             {ItemKind::Copy, GDK_KEY_c, GDK_CONTROL_MASK},
             {ItemKind::Paste, GDK_KEY_v, GDK_CONTROL_MASK},
             {ItemKind::SelectAll, GDK_KEY_a, GDK_CONTROL_MASK},
             {ItemKind::Fullscreen, GDK_KEY_F11, 0},  // Control-Command-F would lose a modifier
             {ItemKind::Minimize, GDK_KEY_m, GDK_CONTROL_MASK},
         }) {
        // A kind absent from the default menu makes at() throw, which fails the test.
        const shell::MenuItem* item = items.at(c.kind);
        // Has to be fatal, since the next line dereferences the optional.
        ASSERT_TRUE(item->key.has_value());
        const LinuxAccelerator got = map_key_equivalent(*item->key, item->action);
        // Shift shows only in the modifiers: Redo expects the lowercase GDK_KEY_z with
        // GDK_SHIFT_MASK, so it differs from Undo by the mask alone.
        EXPECT_EQ(got.keyval, c.keyval) << item->label;
        EXPECT_EQ(got.modifiers, c.modifiers) << item->label;
    }
}

TEST(MenuKeys, NoTwoActionsShareAnAccelerator) {
    const shell::MenuBar bar = shell::build_default_menu_bar({"Vespera", "1.0.0", {}, {}, "Vespera"});
    std::map<std::pair<guint, guint>, shell::StandardAction> seen;
    for (const auto& menu : bar.menus) {
        for (const auto& item : menu.items) {
            if (!item.key) continue;
            const LinuxAccelerator got = map_key_equivalent(*item.key, item.action);
            // On a repeated accelerator emplace leaves the first entry in place and returns it, so
            // the check below compares the earlier action with this one. Two items may share keys
            // only if they carry the same action.
            auto [it, inserted] = seen.emplace(std::pair{got.keyval, got.modifiers}, item.action);
            EXPECT_TRUE(inserted || it->second == item.action) << item.label;
        }
    }
}

TEST(MenuRenderDeathTest, MenusOffTheMainThreadAbortWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const shell::MenuBar bar = shell::build_default_menu_bar({"Vespera", "1.0.0", {}, {}, "Vespera"});
    // Passes only if the process dies with this text on standard error; if render_menu_bar merely
    // returned, the join would finish and the test would fail.
    EXPECT_DEATH(
        {
            std::thread other([&] { render_menu_bar(bar, nullptr, MenuTargets{}); });
            other.join();
        },
        "menus can only be created on the main thread");
}

}  // namespace
}  // namespace vespera::gtk
