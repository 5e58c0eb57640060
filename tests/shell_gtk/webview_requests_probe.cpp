// A window with one web view that has only the request handlers of webview_requests.h: the
// end-to-end tests use it to watch what the shell's drag handler receives.
// Usage: webview_requests_probe <certificate.pem> <url> [app host]
// Prints one line per drag event on standard output: "drag <kind> <x> <y> <path>|<path>...".
#include <cstdio>
#include <string>

#include "shell_gtk/webview_requests.h"

namespace {

const char* kind_name(vespera::shell::DragEvent::Kind kind) {
    switch (kind) {
        case vespera::shell::DragEvent::Kind::Enter:
            return "enter";
        case vespera::shell::DragEvent::Kind::Over:
            return "over";
        case vespera::shell::DragEvent::Kind::Drop:
            return "drop";
        case vespera::shell::DragEvent::Kind::Leave:
            return "leave";
    }
    // Reached only by a value outside the four enumerators; leaving out a default case lets the
    // compiler warn when a new kind is not handled.
    return "?";
}

void print_drag(const vespera::shell::DragEvent& event) {
    std::string line = std::string("drag ") + kind_name(event.kind) + " " + std::to_string(event.x) + " " +
                       std::to_string(event.y) + " ";
    // The separator precedes each path but the first, so /a and /b give "/a|/b"; with no paths the
    // line ends in a space.
    for (std::size_t i = 0; i < event.paths.size(); ++i) line += (i ? "|" : "") + event.paths[i];
    std::printf("%s\n", line.c_str());
    // Standard output is block-buffered when it is a pipe, so without the flush a reading test
    // would not see the event in time.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CERT.pem URL [APP_HOST]\n", argv[0]);
        // Exit status 2 means wrong usage, 1 an unreadable certificate.
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = vespera::gtk::create_web_context("org.vespera.requests-probe");
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[1], &error);
    if (certificate == nullptr) {
        std::fprintf(stderr, "certificate: %s\n", error->message);
        return 1;
    }
    // WebKit keeps these exceptions per host, so the name and the loopback address each need one.
    // A URL on another host still gets the normal certificate check.
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, "localhost");
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "requests probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    WebKitWebsitePolicies* policies = vespera::gtk::create_website_policies();
    // Both properties can only be set at construction, hence g_object_new with the properties
    // listed.
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "website-policies", policies, nullptr));
    // The view holds its own reference to the policies.
    g_object_unref(policies);
    gtk_container_add(GTK_CONTAINER(window), view);
    vespera::gtk::apply_webview_settings(WEBKIT_WEB_VIEW(view));
    vespera::gtk::RequestHooks hooks;
    hooks.appHost = argc > 3 ? argv[3] : "localhost";
    hooks.onDrag = print_drag;
    // Installed before the load below, so that the first navigation already goes through the
    // handlers.
    vespera::gtk::install_request_handlers(WEBKIT_WEB_VIEW(view), GTK_WINDOW(window), hooks);
    // Closing the window ends gtk_main, which lets main go on to release its objects and return 0.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
    gtk_main();
    g_object_unref(certificate);
    g_object_unref(context);
    return 0;
}
