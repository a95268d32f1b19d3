#include "platform/gtk/engine-gtk.hpp"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <string_view>

namespace bramolet::platform::gtk {
namespace {

// Where the engine looks for them: fixed paths, not the search path.
constexpr const char *bwrap = "/usr/bin/bwrap";
constexpr const char *dbus_proxy = "/usr/bin/xdg-dbus-proxy";

// The engine's own switch; whoever sets it has chosen to run unconfined,
// and the engine then starts no launcher at all.
bool sandbox_disabled_by_user() {
    const char *value = g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    return value && *value && std::string_view(value) != "0";
}

std::string first_line(const char *text) {
    std::string_view all = text ? text : "";
    while (!all.empty() && (all.front() == '\n' || all.front() == ' '))
        all.remove_prefix(1);
    return std::string(all.substr(0, all.find('\n')));
}

} // namespace

SandboxCheck::SandboxCheck() {
    if (sandbox_disabled_by_user()) return;
    // With a session bus the engine also filters it through the proxy, and
    // aborts likewise when the proxy cannot run.
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") && !g_file_test(dbus_proxy, G_FILE_TEST_IS_EXECUTABLE)) {
        error_ = std::string(dbus_proxy) + " is missing";
        return;
    }
    // The namespaces the web process gets, around a program that exits.
    const char *argv[] = {bwrap, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "true", nullptr};
    GError *raw = nullptr;
    child_.reset(g_subprocess_newv(
        argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &raw));
    GErrorPtr error(raw);
    if (!child_) error_ = error ? error->message : "cannot start";
}

Result<void> SandboxCheck::result() {
    if (child_) {
        gchar *words = nullptr;
        GError *raw = nullptr;
        const bool answered = g_subprocess_communicate_utf8(child_.get(), nullptr, nullptr, nullptr, &words, &raw);
        GString_ said(words);
        GErrorPtr error(raw);
        if (!answered)
            error_ = error ? error->message : "no answer";
        else if (!g_subprocess_get_successful(child_.get()))
            error_ = said && *said.get() ? first_line(said.get()) : std::string(bwrap) + " failed";
        child_.reset();
    }
    if (!error_.empty()) return fail("the web pages' sandbox cannot start: " + error_);
    return {};
}

std::optional<std::string> gl_renderer() {
    GdkWindowAttr attributes{};
    attributes.width = 1;
    attributes.height = 1;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    GdkWindow *window = gdk_window_new(nullptr, &attributes, 0); // never shown
    if (!window) return std::nullopt;
    std::optional<std::string> renderer;
    GError *raw = nullptr;
    GRef<GdkGLContext> context(gdk_window_create_gl_context(window, &raw));
    GErrorPtr no_context(raw);
    raw = nullptr;
    if (context && gdk_gl_context_realize(context.get(), &raw)) {
        gdk_gl_context_make_current(context.get());
        const auto *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
        if (name) renderer = name;
        gdk_gl_context_clear_current();
    }
    GErrorPtr not_realized(raw);
    context.reset();
    gdk_window_destroy(window);
    return renderer;
}

std::optional<Painting> painting_from_environment() {
    const char *value = g_getenv(painting_variable);
    return value ? forced_painting(value) : std::nullopt;
}

} // namespace bramolet::platform::gtk
