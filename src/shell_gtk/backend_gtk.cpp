// The GTK 3 / WebKitGTK 4.1 back end: the event loop, windows with their web views, user
// scripts, the navigation policy, page loads, TLS trust and the command bridge's two transports.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "config/build_settings.h"
#include "gobject_ptr.h"
#include "platform/fatal.h"
#include "shell/backend.h"
#include "shell/bridge_wire.h"
#include "shell/runtime.h"
#include "shell_gtk/menu_gtk.h"
#include "shell_gtk/webview_requests.h"

namespace vespera::gtk {
namespace {

using shell::AnswerSink;
using shell::BackendEvents;
using shell::BridgeAnswer;
using shell::BridgeRequest;
using shell::NavigationDecision;

class GtkBackend;

// One window with its web view.
struct ViewRecord {
    // Not owned. The per-view signal handlers receive only the record and reach the backend's
    // shared state through this pointer.
    GtkBackend* backend = nullptr;
    std::string windowLabel;
    // Key of this record in views_, and the label by which scripts are addressed; windowLabel is
    // what the destroy event reports.
    std::string webviewLabel;
    // Neither widget pointer holds a reference. Both are used only until on_window_destroy erases
    // the record.
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<NavigationDecision(std::string_view)> onNavigation;
    // Set by the first committed load and never cleared, so later navigations do not bring queuing
    // back. Until then evaluate_script stores scripts in pendingScripts.
    bool committed = false;
    std::vector<std::string> pendingScripts;
};

// The returned view points into the header storage, so it must not outlive `headers` or a change
// to them. A missing header block and a missing header both give nullopt.
std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
    if (headers == nullptr) return std::nullopt;
    const char* value = soup_message_headers_get_one(headers, name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// Sends a complete response with permissive cross-origin headers, which a page needs before it may
// read a reply from another scheme. The body is copied into GBytes, so the string can go away
// while the engine is still reading. The stream keeps its own reference to those bytes, which is
// why the local one is dropped at once.
void finish_with(WebKitURISchemeRequest* request, guint status, std::string body) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Success and failure both carry JSON; the page tells them apart by the status, 200 or 400.
void finish_answer(WebKitURISchemeRequest* request, const BridgeAnswer& answer) {
    finish_with(request, answer.ok ? 200 : 400, answer.json);
}

// No answer: the engine's request is finished at the network level and nothing is kept.
void finish_without_answer(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "no answer");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Reads at most `limit` + 1 bytes; `tooLarge` tells whether there were more than `limit`.
std::string read_body(GInputStream* stream, std::size_t limit, bool& tooLarge) {
    std::string body;
    tooLarge = false;
    if (stream == nullptr) return body;
    char chunk[16384];
    for (;;) {
        gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (n <= 0) break;
        body.append(chunk, static_cast<std::size_t>(n));
        // The total is checked after each chunk, so memory stays bounded whatever length the
        // sender has in store. A body of exactly `limit` bytes passes; one byte more sets the flag
        // and empties the result, so no caller sees a truncated body as if it were whole.
        if (body.size() > limit) {
            tooLarge = true;
            body.clear();
            break;
        }
    }
    return body;
}

// Connects GTK and WebKit signals to the BackendEvents given to create_event_loop, which has to
// succeed before windows are created or the loop runs, since it sets events_ and context_. Each
// window gets a ViewRecord in views_, whose address is the user data of its signals. Page calls
// arrive through on_bridge_scheme or on_port_message, go to on_bridge_request, and are answered at
// once, later or not at all. Closing a window erases its record; the loop ends through quit() or
// when the events say that the closed window was the reason to stop.
class GtkBackend final : public shell::Backend {
public:
    std::string_view platform_display_name() const override { return "Linux"; }

    std::optional<std::string> os_application_name() const override {
        // GLib falls back to the program name when no application name was set, so nullopt means
        // that neither is known.
        const char* name = g_get_application_name();
        if (name == nullptr) return std::nullopt;
        return std::string(name);
    }

    Result<void> create_event_loop(BackendEvents& events, const AppContext& context) override {
        // Borrowed: the events object must live as long as signals can arrive.
        events_ = &events;
        // The menu and the window manager read the application's name from GLib.
        const std::string name(build_settings::PRODUCT_NAME);
        // Both names are set before GTK is initialised, because GDK takes the window class from
        // the program name at that point.
        if (g_get_prgname() == nullptr || std::string_view(g_get_prgname()) != name) g_set_prgname(name.c_str());
        // Because of GLib's fallback to the program name, this test holds only if a different
        // application name was set explicitly beforehand.
        if (g_get_application_name() == nullptr || std::string_view(g_get_application_name()) != name) {
            g_set_application_name(name.c_str());
        }
        if (!gtk_init_check(nullptr, nullptr)) {
            return make_error("EventLoopCreation", "failed to initialise GTK: no display could be opened");
        }
        context_ = GObjectPtr<WebKitWebContext>(create_web_context(context.configuration.appIdentifier));
        if (!context_) return make_error("EventLoopCreation", "failed to create the web context");
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        const std::string scheme(shell::BRIDGE_SCHEME);
        // The handler belongs to the context rather than to one view, so on_bridge_scheme has to
        // look up the calling view itself.
        webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_bridge_scheme, this, nullptr);
        // Without the secure mark, an https page's calls to the scheme would count as mixed
        // content; without the CORS mark, cross-origin fetches to it would be refused.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        // Needs context_, which holds the exception.
        trust_test_certificate();
        return success();
    }

    Result<void> create_window(const shell::WindowPlan& plan) override {
        // Allocated first because its address is handed to signal handlers below. Moving the
        // unique_ptr into views_ later leaves that address unchanged.
        auto record = std::make_unique<ViewRecord>();
        record->backend = this;
        record->windowLabel = plan.label;
        record->webviewLabel = plan.webviewLabel;
        record->onNavigation = plan.onNavigation;

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (window == nullptr) return make_error("WindowCreation", "failed to create a window");
        GtkWindow* gtkWindow = GTK_WINDOW(window);
        gtk_window_set_title(gtkWindow, plan.title.c_str());
        // The client area, menu bar included.
        gtk_window_set_default_size(gtkWindow, static_cast<gint>(plan.width), static_cast<gint>(plan.height));
        if (plan.minSize) {
            GdkGeometry geometry{};
            geometry.min_width = static_cast<gint>(plan.minSize->first);
            geometry.min_height = static_cast<gint>(plan.minSize->second);
            gtk_window_set_geometry_hints(gtkWindow, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        }
        if (plan.centered) gtk_window_set_position(gtkWindow, GTK_WIN_POS_CENTER);
        set_icon(gtkWindow, plan);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window), box);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        for (const auto& script : plan.scripts) {
            // Document start puts these scripts ahead of the page's own, in the order of the plan.
            // Only the top frame gets them; embedded frames do not.
            WebKitUserScript* user = webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, user);
            webkit_user_script_unref(user);
        }
        const std::string port(shell::MESSAGE_PORT_NAME);
        webkit_user_content_manager_register_script_message_handler(content, port.c_str());
        // The signal detail limits the handler to messages posted to this one port.
        g_signal_connect(content, ("script-message-received::" + port).c_str(), G_CALLBACK(on_port_message),
                         record.get());
        // The website policies can only be given at construction.
        WebKitWebsitePolicies* policies = create_website_policies();
        GtkWidget* viewWidget =
            GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                    content, "website-policies", policies, nullptr));
        g_object_unref(policies);
        g_object_unref(content);  // the view holds both
        WebKitWebView* view = WEBKIT_WEB_VIEW(viewWidget);
        record->window = gtkWindow;
        record->view = view;

        apply_webview_settings(view);
        if (build_settings::TEST_MOCK_CAPTURE) {
            webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
        }
        if (plan.menu) {
            // Shared by the window, which fires the accelerators, and the menu bar, which
            // registers them. The window keeps its own reference, so the local one can be released
            // after rendering.
            GtkAccelGroup* accel = gtk_accel_group_new();
            gtk_window_add_accel_group(gtkWindow, accel);
            MenuTargets targets;
            targets.window = gtkWindow;
            targets.webView = view;
            targets.quitApp = [this] { quit(); };
            targets.hideApp = [this] { hide_all(); };
            GtkWidget* bar = render_menu_bar(*plan.menu, accel, std::move(targets));
            g_object_unref(accel);
            // Packed before the view so that it sits on top, at its natural height; the view is
            // then packed to take all remaining space. A null bar just leaves the view alone in
            // the box.
            if (bar != nullptr) gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(box), viewWidget, TRUE, TRUE, 0);

        RequestHooks hooks;
        hooks.appHost = std::string(build_settings::APP_HOST);
        hooks.onDrag = [this](const shell::DragEvent& event) {
            if (events_ != nullptr) events_->on_drop(event);
        };
        install_request_handlers(view, gtkWindow, hooks);
        // Only a window with a menu has accelerators that could take keys from the page.
        if (plan.menu) hand_keys_to_focus_first(gtkWindow);

        ViewRecord* raw = record.get();
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
        g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), raw);
        // Has to happen before the load starts, since bridge calls find their record through
        // views_. The webview label must be unique among the live windows.
        views_.emplace(plan.webviewLabel, std::move(record));

        // A hidden window still loads its page below; it is only not shown. Focus is requested
        // only for a window that is shown.
        if (plan.visible) {
            gtk_widget_show_all(window);
            if (plan.focused) {
                gtk_window_present(gtkWindow);
                gtk_widget_grab_focus(viewWidget);
            }
        }
        // Comes last so that the policy, load and bridge handlers are in place for the first
        // navigation as well.
        webkit_web_view_load_uri(view, plan.url.c_str());
        return success();
    }

    // A label without a live window is ignored, which lets late bridge answers arrive after their
    // window has closed. Before the first commit the script is queued, because it would otherwise
    // run in the initial empty document and be lost with it.
    void evaluate_script(std::string_view webviewLabel, std::string script) override {
        auto it = views_.find(std::string(webviewLabel));
        if (it == views_.end()) return;
        ViewRecord& record = *it->second;
        if (!record.committed) {
            record.pendingScripts.push_back(std::move(script));
            return;
        }
        run_script(record, script);
    }

    // Queues the task even when called on the main thread, so it never runs inside the caller.
    // GLib allows sources to be added from other threads.
    void post_to_main(std::function<void()> task) override {
        // The source owns this copy. The destroy callback deletes it once the source is removed,
        // which happens after the single run or if the source is dropped without running.
        auto* heap = new std::function<void()>(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    [[noreturn]] void run_event_loop() override {
        // Scheduled as an idle source so that on_loop_ready runs once, from inside gtk_main, when
        // windows and further tasks can already be served.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkBackend*>(data);
                self->events_->on_loop_ready();
                return G_SOURCE_REMOVE;
            },
            this);
        gtk_main();
        std::fflush(stdout);
        // Exits here instead of returning, so destructors of objects on the callers' stacks do not
        // run.
        std::exit(0);
    }

    Result<void> set_main_menu(std::shared_ptr<const shell::MenuBar> bar) override {
        mainMenu_ = std::move(bar);
        return success();
    }
    // GTK has no application-wide Window or Help menu to register with.
    Result<void> set_as_windows_menu(const shell::Menu&) override { return success(); }
    Result<void> set_as_help_menu(const shell::Menu&) override { return success(); }

private:
    // No callback is given, so the script's result and any exception it throws are not reported
    // back.
    static void run_script(ViewRecord& record, const std::string& script) {
        webkit_web_view_evaluate_javascript(record.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    void trust_test_certificate() {
        if (build_settings::TRUSTED_TEST_CERT_PEM.empty()) return;
        const std::string pem(build_settings::TRUSTED_TEST_CERT_PEM);
        GError* error = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
        // A certificate that was compiled in but cannot be parsed is treated as fatal instead of
        // being passed over.
        if (certificate == nullptr) {
            fatal_error(std::string("the compiled-in test certificate does not load: ") +
                        (error != nullptr ? error->message : "unknown error"));
        }
        const std::string host(build_settings::APP_HOST);
        // The exception covers this certificate on the named host only; other hosts keep normal
        // verification. The loopback address is added separately, unless it is already the
        // configured host.
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate, host.c_str());
        if (host != "127.0.0.1") {
            webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate, "127.0.0.1");
        }
        g_object_unref(certificate);
    }

    static void set_icon(GtkWindow* window, const shell::WindowPlan& plan) {
        // Four bytes per RGBA pixel: a 32 by 32 icon needs exactly 4096 bytes, with rows of 128.
        // The first factor is widened to size_t before multiplying. On a mismatch the icon is
        // skipped, since GdkPixbuf would otherwise work from dimensions the buffer does not match.
        const std::size_t expected = std::size_t{plan.iconWidth} * plan.iconHeight * 4;
        if (plan.iconRgba.empty() || plan.iconRgba.size() != expected) return;
        GBytes* bytes = g_bytes_new(plan.iconRgba.data(), plan.iconRgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                      static_cast<int>(plan.iconWidth),
                                                      static_cast<int>(plan.iconHeight),
                                                      static_cast<int>(plan.iconWidth * 4));
        // The pixbuf holds its own reference to the bytes, and the window in turn to the pixbuf.
        g_bytes_unref(bytes);
        if (pixbuf == nullptr) return;
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
    }

    void quit() {
        // Set before anything else so that windows destroyed from here on no longer ask the events
        // whether to stop the loop.
        quitting_ = true;
        if (events_ != nullptr) events_->on_quit();
        gtk_main_quit();
    }

    void hide_all() {
        for (auto& [label, record] : views_) gtk_window_iconify(record->window);
    }

    // A linear search by widget pointer. It gives null once on_window_destroy has erased the
    // record, even if the engine still delivers a request for that view.
    ViewRecord* find_view(WebKitWebView* view) {
        for (auto& [label, record] : views_) {
            if (record->view == view) return record.get();
        }
        return nullptr;
    }

    // --- signals ------------------------------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;  // responses are decided elsewhere
        }
        auto* record = static_cast<ViewRecord*>(data);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        // A navigation without a URL cannot be put to the policy, so it is refused.
        if (uri == nullptr || *uri == '\0') {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Without a policy every URL is allowed. The policy is also asked for new-window requests,
        // though its answer cannot open one: Allow for a new window still ends in ignore.
        NavigationDecision answer = record->onNavigation ? record->onNavigation(uri) : NavigationDecision::Allow;
        // A new window is never opened; the policy has seen its URL.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || answer == NavigationDecision::Cancel) {
            webkit_policy_decision_ignore(decision);
        } else {
            webkit_policy_decision_use(decision);
        }
        // TRUE tells WebKit that the decision has been made here, so no further handler is
        // consulted.
        return TRUE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* record = static_cast<ViewRecord*>(data);
        // WebKit's earlier stages, started and redirected, are not reported; the shell's Started
        // stage corresponds to the commit.
        if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
        if (event == WEBKIT_LOAD_COMMITTED && !record->committed) {
            // The flag is set before the queue is flushed, and the flush precedes on_page_load.
            // Scripts issued by that event therefore go straight to the view, behind the queued
            // ones.
            record->committed = true;
            auto pending = std::move(record->pendingScripts);
            record->pendingScripts.clear();
            for (const auto& script : pending) run_script(*record, script);
        }
        const char* uri = webkit_web_view_get_uri(view);
        shell::PageLoad load;
        load.stage = event == WEBKIT_LOAD_COMMITTED ? shell::PageLoad::Stage::Started : shell::PageLoad::Stage::Finished;
        load.webviewLabel = record->webviewLabel;
        load.url = uri != nullptr ? uri : "";
        if (record->backend->events_ != nullptr) record->backend->events_->on_page_load(load);
    }

    static void on_window_destroy(GtkWidget*, gpointer data) {
        auto* record = static_cast<ViewRecord*>(data);
        GtkBackend* self = record->backend;
        // Copied because the record, and its labels with it, is freed before the event is sent.
        std::string windowLabel = record->windowLabel;
        // The view and its content manager die after this handler; they must not reach the record.
        g_signal_handlers_disconnect_by_data(record->view, record);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(record->view), record);
        self->views_.erase(record->webviewLabel);  // record is gone from here on
        if (self->quitting_) return;
        // The events decide whether this was the last reason to keep running; true ends the loop.
        // The record is already gone, so a lookup from inside the event no longer finds the
        // window.
        if (self->events_ != nullptr && self->events_->on_window_destroyed(windowLabel)) gtk_main_quit();
    }

    static void on_bridge_scheme(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        ViewRecord* record = self->find_view(webkit_uri_scheme_request_get_web_view(request));
        // The view may be closed already, in which case there are no labels to attribute the call
        // to.
        if (record == nullptr || self->events_ == nullptr) {
            finish_without_answer(request);
            return;
        }
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        // A CORS preflight is answered here with 204 and the headers from finish_with. It never
        // reaches the events, because it is the browser's question and not a command.
        if (method != nullptr && g_strcmp0(method, "OPTIONS") == 0) {
            finish_with(request, 204, "");
            return;
        }
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        std::string command = shell::command_from_scheme_path(path != nullptr ? path : "");
        const std::string keyHeader(shell::BRIDGE_KEY_HEADER);
        std::optional<std::string_view> key = header(headers, keyHeader.c_str());
        bool tooLarge = false;
        std::string body;
        // The body is read only if the key header is present, so a request without one costs no
        // buffering. It still goes to the events, with an empty body.
        if (key) {
            // The getter returns an owned stream, which the pointer releases; read_body accepts
            // null for a request without a body.
            GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
            body = read_body(stream.get(), shell::MAX_BRIDGE_BODY_BYTES, tooLarge);
        }
        const char* topLevel = webkit_web_view_get_uri(record->view);
        BridgeRequest call;
        call.command = command;
        call.key = key;
        call.body = body;
        call.bodyTooLarge = tooLarge;
        call.pageUrl = shell::caller_page_url(header(headers, "Origin"), header(headers, "Referer"),
                                              topLevel != nullptr ? topLevel : "");
        call.windowLabel = record->windowLabel;
        call.webviewLabel = record->webviewLabel;

        // The extra reference keeps the request alive after this handler returns, for answers that
        // come later. It is shared because AnswerSink is copyable and all copies must see the same
        // state.
        auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(GObjectPtr<WebKitURISchemeRequest>::ref(request));
        AnswerSink later = [held](BridgeAnswer answer) {
            // Finishes the request at most once: the reset makes a second call, or a call after
            // the cases below have settled the request, do nothing.
            if (*held) finish_answer(held->get(), answer);
            held->reset();
        };
        auto disposition = self->events_->on_bridge_request(call, later);
        switch (disposition.kind) {
            case BackendEvents::Disposition::Kind::NoAnswer:
                finish_without_answer(request);
                held->reset();
                break;
            case BackendEvents::Disposition::Kind::Answered:
                finish_answer(request, disposition.answer);
                held->reset();
                break;
            case BackendEvents::Disposition::Kind::Pending:
                break;  // `later` finishes it
        }
    }

    static void on_port_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* record = static_cast<ViewRecord*>(data);
        GtkBackend* self = record->backend;
        if (self->events_ == nullptr || result == nullptr) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (value == nullptr || !jsc_value_is_string(value)) return;
        // Measured before copying: an oversized text is dropped unread.
        JSCValue* length = jsc_value_object_get_property(value, "length");
        // The length counts UTF-16 units, and one unit takes at most three bytes in UTF-8; a
        // surrogate pair takes four for two. Multiplying by three is thus an upper bound: 1000
        // units count as 3000 bytes, even if the text is plain ASCII.
        double units = length != nullptr ? jsc_value_to_double(length) : 0;
        if (length != nullptr) g_object_unref(length);
        if (units * 3 > static_cast<double>(shell::MAX_PORT_MESSAGE_BYTES)) return;
        char* text = jsc_value_to_string(value);
        if (text == nullptr) return;
        auto message = shell::parse_port_message(text);
        g_free(text);
        // Text that does not parse is dropped without an answer.
        if (!message) return;

        const char* topLevel = webkit_web_view_get_uri(record->view);
        BridgeRequest call;
        call.command = message->cmd;
        if (message->key) call.key = *message->key;
        call.body = message->payloadJson;
        call.pageUrl = topLevel != nullptr ? topLevel : "";
        call.windowLabel = record->windowLabel;
        call.webviewLabel = record->webviewLabel;
        std::string label = record->webviewLabel;
        // Captures the label, not the record, because the window may close before the answer
        // comes; evaluate_script then finds nothing and drops it. The message is copied since the
        // local one ends with this handler.
        AnswerSink later = [self, label, msg = *message](BridgeAnswer answer) {
            self->evaluate_script(label, shell::port_answer_script(msg, answer));
        };
        auto disposition = self->events_->on_bridge_request(call, later);
        // Pending is left to `later`, and NoAnswer sends nothing to the page.
        if (disposition.kind == BackendEvents::Disposition::Kind::Answered) {
            self->evaluate_script(label, shell::port_answer_script(*message, disposition.answer));
        }
    }

    BackendEvents* events_ = nullptr;
    GObjectPtr<WebKitWebContext> context_;
    std::shared_ptr<const shell::MenuBar> mainMenu_;
    // Owns the records. Holding them by pointer keeps each address stable for the signal handlers
    // while other entries come and go.
    std::map<std::string, std::unique_ptr<ViewRecord>> views_;
    bool quitting_ = false;
};

}  // namespace
}  // namespace vespera::gtk

namespace vespera::shell {

std::unique_ptr<Backend> make_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace vespera::shell
