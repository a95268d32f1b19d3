#include "platform/gtk/permissions-gtk.hpp"

#include "platform/gtk/gobject.hpp"

#include <gtk/gtk.h>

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

// Each page process the engine starts learns the answers kept for
// notifications, so that a page knows them before it asks.
void on_initialize_notifications(WebKitWebContext *context, gpointer data) {
    const auto *link = static_cast<const Link *>(data);
    if (!link->hooks->remembered_notifications) return;
    GList *allowed = nullptr, *denied = nullptr;
    for (const auto &answer : link->hooks->remembered_notifications()) {
        WebKitSecurityOrigin *origin = webkit_security_origin_new_for_uri(answer.origin.href.c_str());
        if (answer.allowed)
            allowed = g_list_prepend(allowed, origin);
        else
            denied = g_list_prepend(denied, origin);
    }
    webkit_web_context_initialize_notification_permissions(context, allowed, denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// The context outlives the view whose hooks its handler reads: the handler
// goes with the view.
struct ContextHandler {
    WebKitWebContext *context;
    gulong id;
};

} // namespace

void connect_permission_requests(WebKitWebView *view, WebView &web_view, const WebViewHooks &hooks) {
    const auto forget = [](gpointer link, GClosure *) { delete static_cast<Link *>(link); };
    g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request), new Link{&web_view, &hooks},
                          forget, GConnectFlags{});
    WebKitWebContext *context = webkit_web_view_get_context(view);
    const gulong id =
        g_signal_connect_data(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_notifications),
                              new Link{&web_view, &hooks}, forget, GConnectFlags{});
    g_signal_connect_data(
        view, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer data) {
            const auto *handler = static_cast<const ContextHandler *>(data);
            if (g_signal_handler_is_connected(handler->context, handler->id))
                g_signal_handler_disconnect(handler->context, handler->id);
        }),
        new ContextHandler{context, id},
        [](gpointer handler, GClosure *) { delete static_cast<ContextHandler *>(handler); }, GConnectFlags{});
}

} // namespace bramolet::platform::gtk
