// Downloads: saved without asking into the Downloads folder under a plain, unused file name.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "shell/download_naming.h"
#include "webview_requests_internal.h"

namespace vespera::gtk::requests {

namespace {

constexpr const char* CONTEXT_KEY = "vespera-download-handlers";
constexpr const char* CLAIM_KEY = "vespera-download-claim";

// The name is claimed by creating the file exclusively, so that no two downloads and no existing
// file share a destination; the engine is then allowed to write over the file it was given.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggestedName, gpointer) {
    const shell::DownloadFolder folder = shell::resolve_download_folder(shell::current_download_environment());
    (void)shell::make_download_folder(folder);  // a failure shows as a failed claim below
    const std::string name = shell::sanitize_download_name(suggestedName != nullptr ? suggestedName : "");
    const auto destination =
        shell::claim_download_destination(folder.path, name, shell::claim_file_exclusively);
    gchar* uri = destination.ok() ? g_filename_to_uri(destination->c_str(), nullptr, nullptr) : nullptr;
    if (uri == nullptr) {
        if (destination.ok()) ::unlink(destination->c_str());
        webkit_download_cancel(download);
        return TRUE;
    }
    g_object_set_data_full(G_OBJECT(download), CLAIM_KEY, g_strdup(destination->c_str()), g_free);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// A download that ends without data leaves no empty file of ours behind.
void on_failed(WebKitDownload* download, GError*, gpointer) {
    const auto* claimed = static_cast<const char*>(g_object_get_data(G_OBJECT(download), CLAIM_KEY));
    if (claimed == nullptr) return;
    struct stat info{};
    if (::lstat(claimed, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) ::unlink(claimed);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

void install_download_handlers(WebKitWebContext* context) {
    // Downloads belong to the context, which several views may share: connect once.
    if (g_object_get_data(G_OBJECT(context), CONTEXT_KEY) != nullptr) return;
    g_object_set_data(G_OBJECT(context), CONTEXT_KEY, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace vespera::gtk::requests
