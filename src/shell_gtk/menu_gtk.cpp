// GTK rendering of the menu model: a GtkMenuBar inside the window, items mapped to their GTK
// counterparts, key equivalents mapped to the Linux convention.
#include "shell_gtk/menu_gtk.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fatal.h"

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

constexpr int EMPTY_MENU_HEIGHT = 8;

void on_about_destroyed(GtkWidget*, gpointer data) { static_cast<BarState*>(data)->aboutDialog = nullptr; }

// The bar goes with its window; an About dialog still open must not reach it afterwards.
void destroy_bar_state(gpointer data) {
    auto* state = static_cast<BarState*>(data);
    if (GtkWidget* dialog = state->aboutDialog) {
        g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_about_destroyed), state);
        gtk_widget_destroy(dialog);
    }
    delete state;
}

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

// Closes the window as the user's close button would (a delete event), from the main loop.
// gtk_window_close called twice before its idle runs would send the second delete event to a
// destroyed window; here a request while one is pending is dropped, and the pending one holds
// a reference, so a window gone meanwhile is only skipped.
void request_close(GtkWindow* window) {
    static const GQuark pending = g_quark_from_static_string("vespera-close-pending");
    if (!gtk_widget_get_realized(GTK_WIDGET(window)) || g_object_get_qdata(G_OBJECT(window), pending)) return;
    g_object_set_qdata(G_OBJECT(window), pending, GINT_TO_POINTER(1));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            GtkWidget* widget = GTK_WIDGET(data);
            g_object_set_qdata(G_OBJECT(widget), pending, nullptr);
            GdkWindow* gdkWindow = gtk_widget_get_window(widget);
            if (gdkWindow == nullptr || gtk_widget_in_destruction(widget)) return G_SOURCE_REMOVE;
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(gdkWindow));
            event->any.send_event = TRUE;
            gtk_main_do_event(event);
            gdk_event_free(event);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(window), g_object_unref);
}

// The About panel's image: the item's icon, or else the application's own (the window's icon),
// as the platform's panel shows the application icon without one; never the "missing image"
// picture GTK puts there when it finds neither. A new reference.
GdkPixbuf* about_logo(const shell::AboutInfo& about, GtkWindow* window) {
    if (about.icon && !about.icon->empty()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GdkPixbuf* image = nullptr;
        if (gdk_pixbuf_loader_write(loader, about.icon->data(), about.icon->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            image = gdk_pixbuf_loader_get_pixbuf(loader);
            if (image) g_object_ref(image);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
        if (image) return image;
    }
    if (window) {
        if (GdkPixbuf* icon = gtk_window_get_icon(window)) return GDK_PIXBUF(g_object_ref(icon));
    }
    GdkPixbuf* blank = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1);
    if (blank) gdk_pixbuf_fill(blank, 0);
    return blank;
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
    GdkPixbuf* logo = about_logo(about, bar.targets.window);
    gtk_about_dialog_set_logo(panel, logo);
    if (logo) g_object_unref(logo);
    if (bar.targets.window) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), bar.targets.window);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    bar.aboutDialog = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_about_destroyed), &bar);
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
            if (window) request_close(window);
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

// An empty GtkMenu would pop up as a 200 pixel high blank box (a popup window's fallback
// height); a slim one reads as the empty menu it is.
void show_as_empty(GtkWidget* menu) { gtk_widget_set_size_request(menu, -1, EMPTY_MENU_HEIGHT); }

GtkWidget* render_item(BarState& bar, const MenuItem& item, GtkAccelGroup* accel) {
    if (item.kind == shell::ItemKind::Separator) return gtk_separator_menu_item_new();
    const std::string label = shell::filter_mnemonics(item.label);
    GtkWidget* widget = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_name(widget, item.id.c_str());
    if (item.submenu) {
        GtkWidget* submenu = gtk_menu_new();
        if (item.submenu->items.empty()) show_as_empty(submenu);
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
    // GTK is not thread-safe; on Linux the main thread's id is the process id.
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != ::getpid()) {
        fatal_error("menus can only be created on the main thread");
    }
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
        if (menu.items.empty()) show_as_empty(submenu);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
        gtk_widget_set_sensitive(top, menu.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), top);
    }
    gtk_widget_show_all(menuBar);
    return menuBar;
}

void hand_keys_to_focus_first(GtkWindow* window) {
    // Connected twice, every key would reach the page twice.
    static const GQuark routed = g_quark_from_static_string("vespera-keys-to-focus-first");
    if (g_object_get_qdata(G_OBJECT(window), routed)) return;
    g_object_set_qdata(G_OBJECT(window), routed, GINT_TO_POINTER(1));
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key), nullptr);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_window_key), nullptr);
}

}  // namespace vespera::gtk
