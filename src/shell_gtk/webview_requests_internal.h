#pragma once
// Shared between the webview_requests*.cpp files: the state kept per web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/mouse_buttons.h"
#include "shell_gtk/webview_requests.h"

namespace vespera::gtk::requests {

// Drags over the view, between the toolkit's callbacks.
struct DragState {
    bool inside = false;        // an enter event has been started for the current drag
    bool enterPending = false;  // the enter event waits for the dragged file list
    bool dropPending = false;   // the drop event waits for the dragged file list
    int enterX = 0, enterY = 0;
    int dropX = 0, dropY = 0;
    guint leaveSource = 0;      // the idle that reports a leave unless a drop follows
};

// Lives as long as the view (freed with its object data, after its handlers are gone).
struct ViewState {
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
    RequestHooks hooks;
    std::string committedUri;  // the top-level address at the last commit
    DragState drag;
    shell::HeldButtons sideHeld;
    shell::ClickCounter clicks{400, 5};

    ~ViewState();
};

void install_download_handlers(WebKitWebContext* context);
void install_file_chooser(ViewState& state);
void install_drag_handlers(ViewState& state);
void install_side_buttons(ViewState& state);

}  // namespace vespera::gtk::requests
