#include "platform/gtk/engine-gtk.hpp"
#include "platform/gtk/gobject.hpp"
#include "platform/system_error.hpp"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

std::string first_line(std::string_view all) {
    while (!all.empty() && (all.front() == '\n' || all.front() == ' '))
        all.remove_prefix(1);
    return std::string(all.substr(0, all.find('\n')));
}

} // namespace

SandboxCheck::SandboxCheck() {
    if (sandbox_disabled_by_user()) return;
    // Started by root, the launcher makes no user namespace: the web process
    // keeps every right of the administrator and sees the whole system.
    if (::geteuid() == 0) {
        error_ = "it confines nothing for the administrator (root): start the program as an ordinary user";
        return;
    }
    // With a session bus the engine also filters it through the proxy, and
    // aborts likewise when the proxy cannot run.
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") && !g_file_test(dbus_proxy, G_FILE_TEST_IS_EXECUTABLE)) {
        error_ = std::string(dbus_proxy) + " is missing";
        return;
    }
    // posix_spawn rather than a fork: this process already maps the whole
    // engine, and copying its page tables cost more than the check itself.
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        error_ = system_error_text("pipe2");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    // The namespaces the web process gets, around a program that exits.
    const char *argv[] = {bwrap, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "true", nullptr};
    const int failed = posix_spawn(&child_, bwrap, &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (failed != 0) {
        ::close(pipe_ends[0]);
        child_ = -1;
        error_ = std::string(bwrap) + ": " + g_strerror(failed);
        return;
    }
    said_ = pipe_ends[0];
}

SandboxCheck::~SandboxCheck() {
    (void)result(); // never leaves the no-op unreaped
}

Result<void> SandboxCheck::result() {
    if (child_ > 0) {
        // The launcher's complaint is a line or two; more is not read.
        std::string said;
        char piece[512];
        for (;;) {
            const ssize_t n = ::read(said_, piece, sizeof piece);
            if (n > 0 && said.size() < 4096) said.append(piece, static_cast<std::size_t>(n));
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            break;
        }
        ::close(said_);
        said_ = -1;
        int status = 0;
        pid_t reaped;
        do
            reaped = ::waitpid(child_, &status, 0);
        while (reaped < 0 && errno == EINTR);
        child_ = -1;
        if (reaped < 0)
            error_ = system_error_text("waitpid");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            error_ = said.empty() ? std::string(bwrap) + " failed" : first_line(said);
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
