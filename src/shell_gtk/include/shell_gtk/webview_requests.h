#pragma once
// The web view's settings and its answers to pages' requests other than navigation.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/drag.h"

namespace vespera::gtk {

struct RequestHooks {
    std::string appHost;                              // camera/microphone only for https pages of this host
    std::function<void(shell::DragEvent)> onDrag;     // the shell's drag handler
};

// Applies the web view's settings (media, full screen, Tab, no developer tools, ...).
void apply_webview_settings(WebKitWebView* view);

// Connects the handlers for responses, downloads, new windows, script panels, file inputs,
// camera and microphone, window.close, content-process end, drags and side mouse buttons.
void install_request_handlers(WebKitWebView* view, GtkWindow* window, RequestHooks hooks);

}  // namespace vespera::gtk
