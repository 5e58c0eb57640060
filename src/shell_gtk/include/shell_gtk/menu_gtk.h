#pragma once
// GTK rendering of the shell's menu model, and the window's key routing.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/menu_model.h"

namespace vespera::gtk {

struct MenuTargets {
    GtkWindow* window = nullptr;        // the window the bar sits in
    WebKitWebView* webView = nullptr;   // its web view (editing actions)
    std::function<void()> quitApp;      // ends the application without an exit request
    std::function<void()> hideApp;      // iconifies every window of the application
};

// A key equivalent in GTK's terms: Command becomes Control; where that would lose a modifier
// (Control with Command), the key GTK applications use for the action.
struct LinuxAccelerator {
    guint keyval = 0;
    guint modifiers = 0;  // GdkModifierType bits
};
LinuxAccelerator map_key_equivalent(const shell::KeyEquivalent& key, shell::StandardAction action);

// A GtkMenuBar with the bar's menus and items in order, accelerators added to `accel`.
GtkWidget* render_menu_bar(const shell::MenuBar& bar, GtkAccelGroup* accel, MenuTargets targets);

// The page gets the first go at every key: the window's key handling hands the key to the
// focused widget before running its accelerators.
void hand_keys_to_focus_first(GtkWindow* window);

}  // namespace vespera::gtk
