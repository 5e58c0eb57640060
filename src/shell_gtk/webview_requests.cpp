// Placeholder until the web view request handling lands.
#include "shell_gtk/webview_requests.h"

namespace vespera::gtk {

void apply_webview_settings(WebKitWebView*) {}

void install_request_handlers(WebKitWebView*, GtkWindow*, RequestHooks) {}

}  // namespace vespera::gtk
