/*
 * Lets tests drive a running GTK app and read back what the engine and the window hold. App-level
 * calls go through the app's core, whose loop must turn for asynchronous answers to arrive.
 * Window-level queries first narrow the window to its GTK class and check that it is alive, so a
 * closed or foreign window yields an empty answer, false or an error. Failed loads are instead
 * gathered process-wide.
 */
#include "platform/testing.hpp"

#include "platform/gtk/app-gtk.hpp"
#include "platform/gtk/browser-gtk.hpp"

namespace bramolet::platform::test_hooks {

using gtk::CoreGtk;
using gtk::GErrorPtr;
using gtk::GRef;
using gtk::GString_;
using gtk::GtkWindowImpl;
namespace {

// The cast is unchecked: it holds only while the app's shared core really is a CoreGtk.
CoreGtk &core_of(const App &app) {
    return static_cast<CoreGtk &>(*app.shared().core);
}

} // namespace

const std::vector<std::string> &failed_loads() {
    // The list and its hook are created on the first call, so a test must call this once before
    // the load it watches; earlier failures are not recorded. The reference stays valid and keeps
    // growing.
    static std::vector<std::string> failed;
    static const gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW), 0,
        [](GSignalInvocationHint *, guint n, const GValue *values, gpointer) -> gboolean {
            // Value 0 is the view itself and 1 the load event, so the failing address is at 2.
            const char *uri = n > 2 ? g_value_get_string(&values[2]) : nullptr;
            failed.push_back(uri ? uri : "");
            // TRUE keeps the hook installed for later failures.
            return TRUE;
        },
        nullptr, nullptr);
    (void)hook;
    return failed;
}

bool run_until(const App &app, const std::function<bool()> &done, int timeout_ms) {
    return core_of(app).run_until(done, timeout_ms);
}

Result<void> run_setup(const App &app) {
    return core_of(app).run_setup();
}

// `body` runs as a function body, so it needs a `return` to yield a value; a returned promise is
// awaited.
Result<std::string> evaluate_json(const App &app, Window &window, const std::string &body, int timeout_ms) {
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    if (!impl || !impl->alive()) return fail("no window");
    struct Wait {
        bool done = false;
        Result<std::string> result = fail("time-out");
    };
    auto wait = std::make_shared<Wait>();
    // The callback owns its own share of the state: after a time-out this call has returned, yet a
    // late answer still has somewhere valid to write.
    auto *holder = new std::shared_ptr<Wait>(wait);
    webkit_web_view_call_async_javascript_function(
        impl->webkit_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject *source, GAsyncResult *res, gpointer data) {
            std::unique_ptr<std::shared_ptr<Wait>> w(static_cast<std::shared_ptr<Wait> *>(data));
            GError *raw = nullptr;
            const GRef<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &raw));
            GErrorPtr error(raw);
            if (!value) {
                (*w)->result = fail(error ? error->message : "failed");
            } else {
                // A value with no JSON form, such as undefined, is reported as "null".
                GString_ json(jsc_value_to_json(value.get(), 0));
                (*w)->result = std::string(json ? json.get() : "null");
            }
            (*w)->done = true;
        },
        holder);
    if (!run_until(
            app, [&] { return wait->done; }, timeout_ms))
        return fail("time-out");
    return wait->result;
}

std::string current_uri(Window &window) {
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    if (!impl || !impl->alive()) return "";
    // This may already be the address of a load that has not committed.
    const char *uri = webkit_web_view_get_uri(impl->webkit_view());
    return uri ? uri : "";
}

std::optional<int> exit_requested(const App &app) {
    return core_of(app).exit_requested();
}

void trust_test_certificate_for(const App &app, const std::string &host) {
    const std::string &pem = app.config().trusted_certificate_pem;
    if (pem.empty()) return;
    GRef<GTlsCertificate> certificate(g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr));
    if (certificate)
        webkit_web_context_allow_tls_certificate_for_host(core_of(app).web_context(), certificate.get(), host.c_str());
}

std::string acceleration_policy(Window &window) {
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    if (!impl || !impl->alive()) return "";
    switch (webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(impl->webkit_view()))) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER:
        return "never";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS:
        return "always";
    default:
        return "on-demand";
    }
}

void request_close(Window &window) {
    (void)window.close();
}

std::optional<FindBar> find_bar(Window &window) {
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    auto bar = impl && impl->alive() ? gtk::find_bar_of(impl->webkit_view()) : std::nullopt;
    if (!bar) return std::nullopt;
    return FindBar{bar->query, bar->status};
}

bool developer_tools_shown(Window &window) {
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    if (!impl || !impl->alive()) return false;
    // The inspector has a view of its own only once it has been opened.
    return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(impl->webkit_view())) != nullptr;
}

} // namespace bramolet::platform::test_hooks
