// GTK rendering of the menu model: a GtkMenuBar inside the window, items mapped to their GTK
// counterparts, key equivalents mapped to the Linux convention.
#include "shell_gtk/menu_gtk.h"

#include <memory>
#include <vector>

namespace vespera::gtk {

namespace {

using shell::KeyEquivalent;
using shell::MenuItem;
using shell::StandardAction;

// Everything the items' handlers need; owned by the menu bar widget.
struct BarState {
    MenuTargets targets;
    struct ItemData {
        BarState* bar;
        StandardAction action;
        std::optional<shell::AboutInfo> about;
    };
    std::vector<std::unique_ptr<ItemData>> items;
    GtkWidget* aboutDialog = nullptr;
};

void destroy_bar_state(gpointer data) { delete static_cast<BarState*>(data); }

// The focused widget if it can edit, else the web view.
GtkWidget* editing_target(const MenuTargets& targets) {
    if (targets.window) {
        GtkWidget* focus = gtk_window_get_focus(targets.window);
        if (focus && (WEBKIT_IS_WEB_VIEW(focus) || GTK_IS_EDITABLE(focus))) return focus;
    }
    return targets.webView ? GTK_WIDGET(targets.webView) : nullptr;
}

void run_editing(const MenuTargets& targets, StandardAction action) {
    GtkWidget* target = editing_target(targets);
    if (!target) return;
    if (WEBKIT_IS_WEB_VIEW(target)) {
        const char* command = nullptr;
        switch (action) {
            case StandardAction::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
            case StandardAction::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
            case StandardAction::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
            case StandardAction::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
            case StandardAction::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
            case StandardAction::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
            default: return;
        }
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(target), command);
        return;
    }
    GtkEditable* editable = GTK_EDITABLE(target);
    switch (action) {
        case StandardAction::Cut: gtk_editable_cut_clipboard(editable); break;
        case StandardAction::Copy: gtk_editable_copy_clipboard(editable); break;
        case StandardAction::Paste: gtk_editable_paste_clipboard(editable); break;
        case StandardAction::SelectAll: gtk_editable_select_region(editable, 0, -1); break;
        default: break;  // a GTK entry keeps no undo history
    }
}

bool window_state_has(GtkWindow* window, GdkWindowState flag) {
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    return gdkWindow && (gdk_window_get_state(gdkWindow) & flag) != 0;
}

void show_about(BarState& bar, const shell::AboutInfo& about) {
    if (bar.aboutDialog) {
        gtk_window_present(GTK_WINDOW(bar.aboutDialog));
        return;
    }
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* panel = GTK_ABOUT_DIALOG(dialog);
    // Only what the About panel shows: name, version, short version, copyright, credits, icon.
    if (about.name) gtk_about_dialog_set_program_name(panel, about.name->c_str());
    std::string version = about.version.value_or("");
    if (about.shortVersion) version = version.empty() ? *about.shortVersion : version + " (" + *about.shortVersion + ")";
    if (!version.empty()) gtk_about_dialog_set_version(panel, version.c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(panel, about.copyright->c_str());
    if (about.credits) gtk_about_dialog_set_comments(panel, about.credits->c_str());
    gtk_about_dialog_set_logo(panel, nullptr);
    if (bar.targets.window) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), bar.targets.window);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    bar.aboutDialog = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        static_cast<BarState*>(data)->aboutDialog = nullptr;
    }), &bar);
    gtk_widget_show(dialog);
}

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto& item = *static_cast<BarState::ItemData*>(data);
    BarState& bar = *item.bar;
    GtkWindow* window = bar.targets.window;
    switch (item.action) {
        case StandardAction::None:
        case StandardAction::HideOthers:  // no other applications to hide here
            break;
        case StandardAction::ShowAbout:
            if (item.about) show_about(bar, *item.about);
            break;
        case StandardAction::Hide:
            if (bar.targets.hideApp) bar.targets.hideApp();
            else if (window) gtk_window_iconify(window);
            break;
        case StandardAction::Terminate:
            if (bar.targets.quitApp) bar.targets.quitApp();
            break;
        case StandardAction::PerformClose:
            if (window) gtk_window_close(window);
            break;
        case StandardAction::Undo:
        case StandardAction::Redo:
        case StandardAction::Cut:
        case StandardAction::Copy:
        case StandardAction::Paste:
        case StandardAction::SelectAll:
            run_editing(bar.targets, item.action);
            break;
        case StandardAction::ToggleFullScreen:
            if (!window) break;
            if (window_state_has(window, GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(window);
            else gtk_window_fullscreen(window);
            break;
        case StandardAction::PerformMiniaturize:
            if (window) gtk_window_iconify(window);
            break;
        case StandardAction::PerformZoom:
            if (!window) break;
            if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
            else gtk_window_maximize(window);
            break;
    }
}

GtkWidget* render_item(BarState& bar, const MenuItem& item, GtkAccelGroup* accel) {
    if (item.kind == shell::ItemKind::Separator) return gtk_separator_menu_item_new();
    const std::string label = shell::filter_mnemonics(item.label);
    GtkWidget* widget = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_name(widget, item.id.c_str());
    if (item.submenu) {
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    }
    if (item.key && accel) {
        const LinuxAccelerator mapped = map_key_equivalent(*item.key, item.action);
        gtk_widget_add_accelerator(widget, "activate", accel, mapped.keyval,
                                   static_cast<GdkModifierType>(mapped.modifiers), GTK_ACCEL_VISIBLE);
    }
    bar.items.push_back(std::make_unique<BarState::ItemData>(BarState::ItemData{&bar, item.action, item.about}));
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), bar.items.back().get());
    gtk_widget_set_sensitive(widget, item.enabled);
    return widget;
}

gboolean on_window_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    // The focused widget (the page) first, then the accelerators and mnemonics, then the
    // window's own key bindings: GTK's default order would run the accelerators first.
    if (gtk_window_propagate_key_event(window, event)) return TRUE;
    if (event->type == GDK_KEY_PRESS && gtk_window_activate_key(window, event)) return TRUE;
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return TRUE;
}

}  // namespace

LinuxAccelerator map_key_equivalent(const KeyEquivalent& key, StandardAction action) {
    const bool command = key.modifiers & shell::MOD_COMMAND;
    const bool control = key.modifiers & shell::MOD_CONTROL;
    // Command becomes Control; Control with Command would lose a modifier, so such an item
    // takes the key GTK applications use for its action.
    if (command && control) {
        if (action == StandardAction::ToggleFullScreen) return {GDK_KEY_F11, 0};
    }
    guint modifiers = 0;
    if (command || control) modifiers |= GDK_CONTROL_MASK;
    if (key.modifiers & shell::MOD_SHIFT) modifiers |= GDK_SHIFT_MASK;
    if (key.modifiers & shell::MOD_OPTION) modifiers |= GDK_MOD1_MASK;
    return {gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(key.key))), modifiers};
}

GtkWidget* render_menu_bar(const shell::MenuBar& bar, GtkAccelGroup* accel, MenuTargets targets) {
    GtkWidget* menuBar = gtk_menu_bar_new();
    gtk_widget_set_name(menuBar, bar.id.c_str());
    auto* state = new BarState{std::move(targets), {}, nullptr};
    g_object_set_data_full(G_OBJECT(menuBar), "vespera-menu-state", state, destroy_bar_state);
    for (const shell::Menu& menu : bar.menus) {
        const std::string title = shell::filter_mnemonics(menu.title);
        GtkWidget* top = gtk_menu_item_new_with_label(title.c_str());
        gtk_widget_set_name(top, menu.id.c_str());
        GtkWidget* submenu = gtk_menu_new();
        if (accel) gtk_menu_set_accel_group(GTK_MENU(submenu), accel);
        for (const MenuItem& item : menu.items) {
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), render_item(*state, item, accel));
        }
        if (menu.items.empty()) gtk_widget_set_size_request(submenu, -1, 8);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
        gtk_widget_set_sensitive(top, menu.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), top);
    }
    gtk_widget_show_all(menuBar);
    return menuBar;
}

void hand_keys_to_focus_first(GtkWindow* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key), nullptr);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_window_key), nullptr);
}

}  // namespace vespera::gtk
