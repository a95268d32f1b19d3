#include "platform/gtk/permissions-gtk.hpp"

#include "platform/gtk/gobject.hpp"

#include <memory>
#include <optional>

namespace bramolet::platform::gtk {
namespace {

// What the engine tells of a request: its kind alone. Neither the frame nor
// the origin that asked is in the 4.1 API; the engine itself refuses what
// frames of another origin ask without the page's delegation.
std::optional<PermissionKind> kind_of(WebKitPermissionRequest *request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto *media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Sharing the screen is no camera: left to the engine, which refuses it.
        if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return PermissionKind::CameraAndMicrophone;
        if (video) return PermissionKind::Camera;
        if (audio) return PermissionKind::Microphone;
    }
    return std::nullopt;
}

// A request kept until the program answers it, once; one dropped unanswered
// is refused by the engine when its last reference goes.
class Pending {
public:
    explicit Pending(WebKitPermissionRequest *request) : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
    void answer(bool allowed) {
        if (!request_) return;
        allowed ? webkit_permission_request_allow(request_.get()) : webkit_permission_request_deny(request_.get());
        request_.reset();
    }

private:
    GRef<WebKitPermissionRequest> request_;
};

struct Link {
    WebView *web_view;
    const WebViewHooks *hooks;
};

gboolean on_permission_request(WebKitWebView *, WebKitPermissionRequest *request, gpointer data) {
    const auto *link = static_cast<const Link *>(data);
    const auto kind = kind_of(request);
    if (!kind || !link->hooks->permission) return FALSE;
    // The document the view shows, as committed: the view's address may
    // already be a provisional load's.
    auto document = link->web_view->document_url();
    if (!document) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    auto pending = std::make_shared<Pending>(request);
    // The engine names neither the frame nor the document that asked.
    link->hooks->permission({.kind = *kind,
                             .top_document = std::move(*document),
                             .requester = std::nullopt,
                             .from_top_document = std::nullopt},
                            [pending](bool allowed) { pending->answer(allowed); });
    return TRUE;
}

} // namespace

void connect_permission_requests(WebKitWebView *view, WebView &web_view, const WebViewHooks &hooks,
                                 const std::string &product_name) {
    // The engine hands the notifications it shows to the desktop under the
    // application's name (and the desktop entry named like the program).
    static bool named = false;
    if (!named) {
        named = true;
        g_set_application_name(product_name.c_str());
    }
    g_signal_connect_data(
        view, "permission-request", G_CALLBACK(on_permission_request), new Link{&web_view, &hooks},
        [](gpointer link, GClosure *) { delete static_cast<Link *>(link); }, GConnectFlags{});
}

} // namespace bramolet::platform::gtk
