// File inputs: a modal file chooser for the whole application; every request is finished.
#include "webview_requests_internal.h"

namespace vespera::gtk::requests {

namespace {

// One open chooser and the request it answers. Freed with the dialog.
struct ChooserRun {
    WebKitFileChooserRequest* request = nullptr;  // a reference of ours
    bool finished = false;

    void finish(GtkFileChooser* chooser, bool accepted) {
        if (finished) return;
        finished = true;
        GSList* names = accepted ? gtk_file_chooser_get_filenames(chooser) : nullptr;
        if (names == nullptr) {
            webkit_file_chooser_request_cancel(request);
            return;
        }
        GPtrArray* files = g_ptr_array_new();
        for (GSList* item = names; item != nullptr; item = item->next) g_ptr_array_add(files, item->data);
        g_ptr_array_add(files, nullptr);
        webkit_file_chooser_request_select_files(request, reinterpret_cast<const gchar* const*>(files->pdata));
        g_ptr_array_free(files, TRUE);
        g_slist_free_full(names, g_free);
    }
    ~ChooserRun() { g_object_unref(request); }
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    static_cast<ChooserRun*>(data)->finish(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog destroyed without an answer (its window went first) still finishes the request.
void on_destroy(GtkWidget* dialog, gpointer data) {
    static_cast<ChooserRun*>(data)->finish(GTK_FILE_CHOOSER(dialog), false);
}

void delete_run(gpointer data, GClosure*) { delete static_cast<ChooserRun*>(data); }

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, state->window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // Modal for the whole application; no filter, so the input's accepted types are not enforced.
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog),
                                         webkit_file_chooser_request_get_select_multiple(request));
    auto* run = new ChooserRun{WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), run, delete_run, GConnectFlags(0));
    gtk_widget_show(dialog);
    return TRUE;
}

}  // namespace

void install_file_chooser(ViewState& state) {
    g_signal_connect(state.view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &state);
}

}  // namespace vespera::gtk::requests
