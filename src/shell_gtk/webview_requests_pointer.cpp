// Drags onto the view, taken by the shell, and mouse buttons 4 and 5, taken from the engine.
#include <cmath>
#include <string>
#include <vector>

#include "shell/mouse_buttons.h"
#include "webview_requests_internal.h"

namespace vespera::gtk::requests {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Decides for both motion and drop whether an event must wait for data. Atoms are interned, so
// comparing their values is enough; an empty target list gives false.
bool offers_uri_list(GdkDragContext* context) {
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom()) return true;
    }
    return false;
}

// With no drag hook set the event is dropped, but the callers still update DragState, so the enter
// and leave bookkeeping does not depend on a listener.
void emit(ViewState& state, shell::DragEvent::Kind kind, int x, int y, std::vector<std::string> paths) {
    if (!state.hooks.onDrag) return;
    shell::DragEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.paths = std::move(paths);
    state.hooks.onDrag(event);
}

std::vector<std::string> dragged_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = data != nullptr ? gtk_selection_data_get_uris(data) : nullptr;
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

// An Enter still waiting for its file list is sent first, without paths, so that the shell never
// gets a Leave for a drag it was not told about. A list that arrives afterwards finds no flag set
// and is ignored.
void finish_leave(ViewState& state) {
    DragState& drag = state.drag;
    if (drag.enterPending) {
        drag.enterPending = false;
        emit(state, shell::DragEvent::Kind::Enter, drag.enterX, drag.enterY, {});
    }
    if (drag.inside) emit(state, shell::DragEvent::Kind::Leave, 0, 0, {});
    drag.inside = false;
}

gboolean on_leave_idle(gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    // Cleared first, because returning G_SOURCE_REMOVE ends this source; a stale id would later be
    // passed to g_source_remove by cancel_pending_leave or the ViewState destructor.
    state->drag.leaveSource = 0;
    finish_leave(*state);
    return G_SOURCE_REMOVE;
}

void cancel_pending_leave(DragState& drag) {
    if (drag.leaveSource == 0) return;
    g_source_remove(drag.leaveSource);
    drag.leaveSource = 0;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    DragState& drag = state->drag;
    if (drag.leaveSource != 0) {  // a new drag came in after a leave
        cancel_pending_leave(drag);
        // Reports the old drag's Leave now and resets `inside`, so this same motion goes on to
        // start a new Enter below.
        finish_leave(*state);
    }
    if (!drag.inside) {
        drag.inside = true;
        if (offers_uri_list(context)) {
            // The flag and position are stored before the request, since on_drag_data_received
            // reads them. Until the answer comes, further motions send no Over, so Enter stays the
            // first event of a drag.
            drag.enterPending = true;
            drag.enterX = x;
            drag.enterY = y;
            gtk_drag_get_data(widget, context, uri_list_atom(), time);
        } else {
            emit(*state, shell::DragEvent::Kind::Enter, x, y, {});
        }
    } else if (!drag.enterPending) {
        emit(*state, shell::DragEvent::Kind::Over, x, y, {});
    }
    // The source needs a status for each motion; copy is offered whatever is being dragged.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;  // the engine never sees the drag
}

// The toolkit reports a leave before every drop too; it counts only if no drop follows.
void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    // This signal has no return value to claim it with, so the emission is stopped by name to keep
    // it from the engine's own handler, which runs after connected ones.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    auto* state = static_cast<ViewState*>(data);
    if (state->drag.leaveSource == 0) state->drag.leaveSource = g_idle_add(on_leave_idle, state);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    DragState& drag = state->drag;
    // Drops the leave the toolkit reported just before this drop without running finish_leave, so
    // the shell sees Enter, Over, Drop and no Leave in between. `inside` is reset by hand instead,
    // so the next drag begins with an Enter.
    cancel_pending_leave(drag);
    drag.inside = false;
    if (offers_uri_list(context)) {
        drag.dropPending = true;
        drag.dropX = x;
        drag.dropY = y;
        // gtk_drag_finish waits for on_drag_data_received here, because the source must stay
        // available until its list is delivered.
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
    } else {
        emit(*state, shell::DragEvent::Kind::Drop, x, y, {});
        // Success is TRUE and delete is FALSE: the drop is accepted, but the source is not asked
        // to remove its data.
        gtk_drag_finish(context, TRUE, FALSE, time);
    }
    return TRUE;
}

// Answers arrive in the order they were asked for: the enter's list before the drop's.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer user) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto* state = static_cast<ViewState*>(user);
    DragState& drag = state->drag;
    // If a drop comes before the enter's list, both flags are set: the first answer completes the
    // Enter, the second the Drop. Only the drop's answer finishes the drag.
    if (drag.enterPending) {
        drag.enterPending = false;
        emit(*state, shell::DragEvent::Kind::Enter, drag.enterX, drag.enterY, dragged_paths(data));
    } else if (drag.dropPending) {
        drag.dropPending = false;
        emit(*state, shell::DragEvent::Kind::Drop, drag.dropX, drag.dropY, dragged_paths(data));
        gtk_drag_finish(context, TRUE, FALSE, time);
    }
}

// The pointer in the view, in the page's coordinates.
void pointer_in_page(ViewState& state, const GdkEventButton* event, double& x, double& y) {
    gint originX = 0, originY = 0;
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(state.view))) {
        // Root coordinates minus the view's origin are used because event->x is relative to
        // event->window, which need not be the view's window. With x_root 500 and an origin of
        // 300, page_coordinate gets 200 and the zoom level.
        gdk_window_get_origin(window, &originX, &originY);
    }
    const double zoom = webkit_web_view_get_zoom_level(state.view);
    x = shell::page_coordinate(event->x_root - originX, zoom);
    y = shell::page_coordinate(event->y_root - originY, zoom);
}

gboolean on_side_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    const auto button = shell::side_button_from_x11(event->button);
    if (!button) return FALSE;
    // The toolkit follows the second press of a double click with a 2BUTTON event: not a press.
    if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) return TRUE;
    auto* state = static_cast<ViewState*>(data);
    const bool release = event->type == GDK_BUTTON_RELEASE;
    bool& held = *button == shell::BACK_BUTTON ? state->sideHeld.back : state->sideHeld.forward;
    // Updated before the mask is built, so a press includes its own button and a release no longer
    // does. The side buttons are tracked here because GDK's state has bits for buttons 1 to 5
    // only, and X11 numbers the side buttons above those.
    held = !release;

    shell::SideButtonEvent page;
    page.release = release;
    page.button = *button;
    pointer_in_page(*state, event, page.x, page.y);
    // A release does not count as a click of its own; it takes the count kept from the last press.
    page.detail = release ? state->clicks.last_count()
                          : state->clicks.press(*button, event->time, event->x_root, event->y_root);
    shell::HeldButtons buttons = state->sideHeld;
    buttons.primary = (event->state & GDK_BUTTON1_MASK) != 0;
    // GDK's button 2 is the middle one and 3 the right one, hence auxiliary and secondary.
    buttons.auxiliary = (event->state & GDK_BUTTON2_MASK) != 0;
    buttons.secondary = (event->state & GDK_BUTTON3_MASK) != 0;
    page.buttons = shell::dom_buttons_mask(buttons);
    GdkModifierType modifiers = static_cast<GdkModifierType>(event->state);
    // Super usually arrives as a real modifier such as Mod4; this adds the virtual bit that the
    // metaKey test reads.
    gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_window_get_display(event->window)), &modifiers);
    page.ctrlKey = (modifiers & GDK_CONTROL_MASK) != 0;
    page.shiftKey = (modifiers & GDK_SHIFT_MASK) != 0;
    page.altKey = (modifiers & GDK_MOD1_MASK) != 0;
    page.metaKey = (modifiers & GDK_SUPER_MASK) != 0;

    const std::string script = shell::build_mouse_button_script(page);
    // Runs asynchronously in the page's main script world; with no callback, the result and any
    // script error are ignored.
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return TRUE;  // the engine never sees buttons 4 and 5
}

}  // namespace

void install_drag_handlers(ViewState& state) {
    g_signal_connect(state.view, "drag-motion", G_CALLBACK(on_drag_motion), &state);
    g_signal_connect(state.view, "drag-leave", G_CALLBACK(on_drag_leave), &state);
    g_signal_connect(state.view, "drag-drop", G_CALLBACK(on_drag_drop), &state);
    g_signal_connect(state.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &state);
}

// Reads the desktop's double-click limits once, at install time, so later changes to them are not
// followed. One handler serves press and release and tells them apart by event type.
void install_side_buttons(ViewState& state) {
    if (GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(state.view))) {
        gint time = 400, distance = 5;
        g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
        state.clicks = shell::ClickCounter(static_cast<std::uint32_t>(time), distance);
    }
    g_signal_connect(state.view, "button-press-event", G_CALLBACK(on_side_button), &state);
    g_signal_connect(state.view, "button-release-event", G_CALLBACK(on_side_button), &state);
}

}  // namespace vespera::gtk::requests
