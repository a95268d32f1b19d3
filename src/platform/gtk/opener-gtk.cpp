// The URL opener on Linux: GIO's default-application lookup (the desktop's
// mimeapps.list associations), launched without waiting for the program.

#include "platform/gtk/gobject.hpp"
#include "platform/opener.hpp"

#include <gio/gio.h>

#include <memory>
#include <optional>

namespace bramolet::platform {

namespace {

using gtk::GRef;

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

struct Launch {
    std::string uri;
    UserEnvironment user;
};

void launched(GObject *, GAsyncResult *result, gpointer data) {
    GRef<GAppLaunchContext> context(static_cast<GAppLaunchContext *>(data));
    GError *error = nullptr;
    // No handler, or a handler that failed to start: nothing to tell anyone.
    g_app_info_launch_default_for_uri_finish(result, &error);
    g_clear_error(&error);
}

gboolean launch(gpointer data) {
    const auto *what = static_cast<const Launch *>(data);
    // The handler is the user's program, not part of this one: it gets the
    // user's values of what this program changed for itself.
    GAppLaunchContext *context = g_app_launch_context_new();
    for (const UserVariable &variable : what->user) {
        if (variable.value)
            g_app_launch_context_setenv(context, variable.name.c_str(), variable.value->c_str());
        else
            g_app_launch_context_unsetenv(context, variable.name.c_str());
    }
    g_app_info_launch_default_for_uri_async(what->uri.c_str(), context, nullptr, launched, context);
    return G_SOURCE_REMOVE;
}

void forget(gpointer data) {
    delete static_cast<Launch *>(data);
}

class GioOpener final : public Opener {
public:
    Result<BuildStep> on_build(App &app) override {
        // Read once, before any other thread may open something.
        user_ = app.paths().user_environment;
        return BuildStep::Continue;
    }

    void open(const std::string &address_or_path) override {
        auto uri = uri_of(address_or_path);
        if (!uri) return;
        // The launch completes in the main context: run it there, at once when
        // this thread owns that context (the UI thread), else at its next turn.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, launch, new Launch{std::move(*uri), user_}, forget);
    }

private:
    UserEnvironment user_;
};

} // namespace

std::shared_ptr<Opener> make_system_opener() {
    return std::make_shared<GioOpener>();
}

} // namespace bramolet::platform
