// The web view's website data and settings, and its answers to responses, new windows, script
// panels and permission requests. Downloads, file inputs, drags and the side buttons are in the
// other webview_requests_*.cpp files.
#include "shell_gtk/webview_requests.h"

#include <string>

#include "config/build_settings.h"
#include "webview_requests_internal.h"

namespace vespera::gtk {

namespace requests {

ViewState::~ViewState() {
    if (drag.leaveSource != 0) g_source_remove(drag.leaveSource);
}

namespace {

constexpr const char* VIEW_STATE_KEY = "vespera-request-state";

// Only responses are decided here; navigation actions go on to the navigation handler.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Left to the engine, a type it cannot show would be dropped without a trace.
    if (webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_download(decision);
    }
    return TRUE;
}

// New windows are refused: window.open gives null and targeted links and forms do nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// No panel is shown; each question gets the answer a page gets without one.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // The page may always be left.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
    }
    return TRUE;
}

// The request carries no origin or frame, so the decision rests on the page the view showed at
// its last commit: an https page of the application's host gets the camera and the microphone.
bool top_level_is_app_page(const ViewState& state) {
    if (state.committedUri.empty() || state.hooks.appHost.empty()) return false;
    GUri* uri = g_uri_parse(state.committedUri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool ok = scheme != nullptr && host != nullptr && g_ascii_strcasecmp(scheme, "https") == 0 &&
                    g_ascii_strcasecmp(host, state.hooks.appHost.c_str()) == 0;
    g_uri_unref(uri);
    return ok;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;  // the engine denies
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool capture = webkit_user_media_permission_is_for_video_device(media) ||
                         webkit_user_media_permission_is_for_audio_device(media);
    if (capture && !webkit_user_media_permission_is_for_display_device(media) &&
        top_level_is_app_page(*static_cast<ViewState*>(data))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// The view's address also changes when a load merely starts; only a commit changes the page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<ViewState*>(data)->committedUri = uri != nullptr ? uri : "";
}

void delete_view_state(gpointer data) { delete static_cast<ViewState*>(data); }

}  // namespace
}  // namespace requests

WebKitWebContext* create_web_context(std::string_view appIdentifier) {
    const std::string id(appIdentifier);
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    gchar* cookieFile = g_build_filename(dataDir, "cookies.sqlite", nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // Without a file the cookie manager keeps cookies in memory only, and logins end with the run.
    g_mkdir_with_parents(dataDir, 0700);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookieFile, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(manager);
    g_free(cookieFile);
    g_free(cacheDir);
    g_free(dataDir);
    return context;
}

WebKitWebsitePolicies* create_website_policies() {
    // The engine's default lets only muted media start without a gesture.
    return webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
}

void apply_webview_settings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // The user agent and JavaScript keep the engine's defaults (its own agent, scripts on).
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_enable_tabs_to_links(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // getUserMedia exists only with media streams on.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, build_settings::TEST_MOCK_CAPTURE);
}

void install_request_handlers(WebKitWebView* view, GtkWindow* window, const RequestHooks& hooks) {
    auto* state = new requests::ViewState();
    state->view = view;
    state->window = window;
    state->hooks = hooks;
    g_object_set_data_full(G_OBJECT(view), requests::VIEW_STATE_KEY, state, requests::delete_view_state);

    // The side buttons first, so that their handlers run ahead of any other and of the engine's.
    requests::install_side_buttons(*state);
    requests::install_drag_handlers(*state);
    requests::install_file_chooser(*state);
    requests::install_download_handlers(webkit_web_view_get_context(view));

    g_signal_connect(view, "decide-policy", G_CALLBACK(requests::on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(requests::on_create), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(requests::on_script_dialog), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(requests::on_permission_request), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(requests::on_load_changed), state);
    // "close" (window.close) and "web-process-terminated" keep the engine's behaviour, which is
    // to do nothing: the window stays open and the view keeps its last frame.

    gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace vespera::gtk
