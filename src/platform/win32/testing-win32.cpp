// The test hooks of the Win32 backend. Its windows hold no web engine yet:
// the hooks about pages answer that there is none.

#include "platform/testing.hpp"
#include "platform/win32/app-win32.hpp"

namespace bramolet::platform::test_hooks {

namespace {

// The dynamic_cast gives null when the application runs on some other core, and each caller here
// checks for that.
win32::CoreWin32 *core_of(const App &app) {
    return dynamic_cast<win32::CoreWin32 *>(app.shared().core.get());
}

} // namespace

// False means that the time ran out or that there is no Win32 core to run.
bool run_until(const App &app, const std::function<bool()> &done, int timeout_ms) {
    auto *core = core_of(app);
    return core && core->run_until(done, timeout_ms);
}

Result<void> run_setup(const App &app) {
    auto *core = core_of(app);
    if (!core) return fail("not a Win32 application");
    return core->run_setup();
}

// Fails at once, without looking at the script or the timeout.
Result<std::string> evaluate_json(const App &, Window &, const std::string &, int) {
    return fail("this window has no web engine");
}

std::string current_uri(Window &) {
    return {};
}

// Empty both when no exit was requested and when the core is not a Win32 one.
std::optional<int> exit_requested(const App &app) {
    auto *core = core_of(app);
    return core ? core->exit_requested() : std::nullopt;
}

void trust_test_certificate_for(const App &, const std::string &) {}

// A static, so that the returned reference stays valid after the call.
const std::vector<std::string> &failed_loads() {
    static const std::vector<std::string> none;
    return none;
}

std::string acceleration_policy(Window &) {
    return {};
}

// Posted, not sent: the window handles WM_CLOSE later, from its message loop.
void request_close(Window &window) {
    if (const HWND handle = win32::window_handle(window)) ::PostMessageW(handle, WM_CLOSE, 0, 0);
}

std::optional<FindBar> find_bar(Window &) {
    return std::nullopt;
}

bool developer_tools_shown(Window &) {
    return false;
}

} // namespace bramolet::platform::test_hooks
