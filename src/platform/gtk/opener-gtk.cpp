// The URL opener on Linux: GIO's default-application lookup (the desktop's
// mimeapps.list associations), launched without waiting for the program.

#include "platform/gtk/gobject.hpp"
#include "platform/opener.hpp"

#include <gio/gio.h>

#include <memory>
#include <optional>

namespace bramolet::platform {

namespace {

// An address keeps its scheme; a file path becomes a file:// address, a
// relative one resolved against the current folder.
std::optional<std::string> uri_of(const std::string &address_or_path) {
    if (address_or_path.empty()) return std::nullopt;
    if (address_or_path.front() != '/' && g_uri_peek_scheme(address_or_path.c_str()) != nullptr) return address_or_path;
    gtk::GString_ absolute(g_canonicalize_filename(address_or_path.c_str(), nullptr));
    gtk::GString_ uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
    if (!uri) return std::nullopt;
    return std::string(uri.get());
}

void launched(GObject *, GAsyncResult *result, gpointer) {
    GError *error = nullptr;
    // No handler, or a handler that failed to start: nothing to tell anyone.
    g_app_info_launch_default_for_uri_finish(result, &error);
    g_clear_error(&error);
}

gboolean launch(gpointer data) {
    const auto *uri = static_cast<const std::string *>(data);
    g_app_info_launch_default_for_uri_async(uri->c_str(), nullptr, nullptr, launched, nullptr);
    return G_SOURCE_REMOVE;
}

void forget(gpointer data) {
    delete static_cast<std::string *>(data);
}

class GioOpener final : public Opener {
public:
    void open(const std::string &address_or_path) override {
        auto uri = uri_of(address_or_path);
        if (!uri) return;
        // The launch completes in the main context: run it there, at once when
        // this thread owns that context (the UI thread), else at its next turn.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, launch, new std::string(std::move(*uri)), forget);
    }
};

} // namespace

std::shared_ptr<Opener> make_system_opener() {
    return std::make_shared<GioOpener>();
}

} // namespace bramolet::platform
