#pragma once
// The web view's website data and settings, and its answers to pages' requests other than
// navigation: responses, downloads, new windows, script panels, file inputs, camera and
// microphone, drags and the side mouse buttons.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/drag.h"

namespace vespera::gtk {

struct RequestHooks {
    std::string appHost;                                // camera and microphone only for https pages of this host
    std::function<void(const shell::DragEvent&)> onDrag;  // the shell's drag handler; may be empty
};

// A new web context (the caller owns the reference) whose website data persists between runs:
// data in $XDG_DATA_HOME/<appIdentifier>, caches in $XDG_CACHE_HOME/<appIdentifier>, cookies in
// an SQLite file in the data folder.
WebKitWebContext* create_web_context(std::string_view appIdentifier);

// The website policies every web view is constructed with ("website-policies" is a
// construct-only property of WebKitWebView): media may play, with sound, without a gesture.
// The caller owns the reference.
WebKitWebsitePolicies* create_website_policies();

// The web view's settings: WebKit's own user agent, JavaScript on, media without a gesture,
// element full screen, Tab through links, no back/forward gestures, no developer tools.
void apply_webview_settings(WebKitWebView* view);

// Connects the handlers for responses, downloads, new windows, script panels, file inputs,
// permissions, drags and the side mouse buttons, and gives the view the focus. Call it once per
// view, after the view is packed into `window` and before anything else connects to the view's
// button-press-event and button-release-event (the side buttons must be taken first).
void install_request_handlers(WebKitWebView* view, GtkWindow* window, const RequestHooks& hooks);

}  // namespace vespera::gtk
