// Downloads in the GTK backend: every download the engine starts is
// followed from its first question to its end, and written where the
// window's hook says, under a free plain name.

#include "platform/gtk/downloads-gtk.hpp"
#include "platform/downloads.hpp"
#include "platform/gtk/app-gtk.hpp"
#include "platform/gtk/paths-gtk.hpp"
#include "platform/initiator.hpp"
#include "platform/utf8.hpp"

namespace bramolet::platform::gtk {
namespace {

// One download, followed from the engine's first question to its end. The
// window's hook (a pop-up's parent's) is asked and told; wherever it answers,
// the file goes under a free plain name, written beside it first.
struct Suivi {
    CoreGtk *core;
    std::string label; // of the window whose hook hears of it; empty: none
    DownloadRequest request;
    std::optional<ReservedDownload> reserved;
    bool refused = false; // started without a click by a page not known to be the site's
    bool failed = false;  // the engine still says "finished" after a failure
};

DownloadDecision ask(Suivi &suivi, DownloadEvent event) {
    auto window = std::dynamic_pointer_cast<GtkWindowImpl>(suivi.core->window(suivi.label));
    if (!window || !window->settings().hooks.download) return {};
    const std::string path = suivi.reserved ? utf8_of(suivi.reserved->final_path) : std::string();
    return window->settings().hooks.download(event, suivi.request, path);
}

gboolean on_decide_destination(WebKitDownload *download, gchar *suggested, gpointer data) {
    auto *suivi = static_cast<Suivi *>(data);
    suivi->request.suggested_name = suggested ? suggested : "";
    const DownloadDecision decision =
        suivi->refused ? DownloadDecision{false, {}} : ask(*suivi, DownloadEvent::Requested);
    if (!decision.proceed) {
        webkit_download_cancel(download);
        return TRUE;
    }
    auto reserved =
        reserve_download(download_target(user_download_folder(), decision.destination, suivi->request.suggested_name));
    GString_ uri(reserved ? g_filename_to_uri(reserved->partial_path.c_str(), nullptr, nullptr) : nullptr);
    if (!uri) {
        if (reserved) abandon_download(*reserved);
        webkit_download_cancel(download);
        return TRUE;
    }
    suivi->reserved = *reserved;
    // The engine writes in the fresh private folder, where nothing stands.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_download_finished(WebKitDownload *, gpointer data) {
    auto *suivi = static_cast<Suivi *>(data);
    if (suivi->failed || !suivi->reserved) return;
    if (!complete_download(*suivi->reserved)) {
        abandon_download(*suivi->reserved);
        (void)ask(*suivi, DownloadEvent::Failed);
        return;
    }
    (void)ask(*suivi, DownloadEvent::Finished);
}

void on_download_failed(WebKitDownload *, GError *, gpointer data) {
    auto *suivi = static_cast<Suivi *>(data);
    suivi->failed = true;
    if (suivi->reserved) abandon_download(*suivi->reserved);
    (void)ask(*suivi, DownloadEvent::Failed);
}

void on_download_started(WebKitWebContext *, WebKitDownload *download, gpointer data) {
    auto *core = static_cast<CoreGtk *>(data);
    // Every download is followed, a pop-up's or one without a window too:
    // the engine is never left to choose a destination.
    WebKitURIRequest *request = webkit_download_get_request(download);
    const char *raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = parse_url(raw ? raw : "");
    auto *suivi = new Suivi{core,
                            core->hook_window_of(webkit_download_get_web_view(download)),
                            DownloadRequest{url.value_or(Url{}), {}},
                            {}};
    // The engine does not say which frame started a download; a blob: address
    // names the page that made it, a request its referrer, and the navigation
    // that led here whether the user clicked.
    SoupMessageHeaders *headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char *referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    auto window = std::dynamic_pointer_cast<GtkWindowImpl>(core->window(suivi->label));
    if (url && window) {
        const auto &policy = window->settings().top_level;
        const auto initiator = initiator_of(*url, referrer ? referrer : "");
        const auto action = core->recent_actions().find(webkit_download_get_web_view(download), raw);
        suivi->refused = !download_allowed(policy, initiator, action);
        suivi->request.clicked_in_site_page = download_clicked_in_site_page(policy, initiator, action);
    } else {
        suivi->refused = true;
    }
    g_object_set_data_full(G_OBJECT(download), "bramolet-suivi", suivi,
                           [](gpointer d) { delete static_cast<Suivi *>(d); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), suivi);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), suivi);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), suivi);
}

} // namespace

void follow_downloads(WebKitWebContext *context, CoreGtk &core) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &core);
}

} // namespace bramolet::platform::gtk
