// The Win32 application core: one UI thread and its message loop.

#include "platform/win32/app-win32.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/webview-win32.hpp"

namespace bramolet::platform::win32 {

namespace {

constexpr const wchar_t *message_class_name = L"Bramolet.Messages";
constexpr UINT posted_message = WM_APP + 1;

LRESULT CALLBACK message_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // lpCreateParams is the `this` that init gives to CreateWindowExW. The message still goes on
    // to DefWindowProcW, because creation stops unless WM_NCCREATE is answered with TRUE.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == posted_message) {
        // Null before WM_NCCREATE and again once the destructor has cleared it, so a message
        // handled then touches no core.
        if (auto *core = reinterpret_cast<CoreWin32 *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
            core->run_one_posted();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

Result<void> register_class(const wchar_t *name, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = name;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(32512));
    // Nothing here unregisters a class, so a second core in the same process meets this error and
    // goes on with the class already there.
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(system_error_text("RegisterClassExW"));
    return {};
}

} // namespace

CoreWin32::CoreWin32(std::shared_ptr<AppShared> shared) : Core(std::move(shared)) {}

// The engine goes while the message window still exists. The window's pointer is cleared before
// DestroyWindow, so that messages sent during destruction find null instead of a core being torn
// down.
CoreWin32::~CoreWin32() {
    engine_.reset();
    if (messages_) {
        ::SetWindowLongPtrW(messages_, GWLP_USERDATA, 0);
        ::DestroyWindow(messages_);
    }
}

Result<void> CoreWin32::init() {
    // Makes the calling thread the UI thread. init must therefore run on the thread that will run
    // the loop, since a window's messages reach only the thread that created it.
    ui_thread_ = ::GetCurrentThreadId();
    if (auto done = register_class(message_class_name, message_procedure); !done) return done;
    if (auto done = register_class(window_class_name, Win32Window::procedure); !done) return done;
    if (auto done = register_class(popup_class_name, EdgePopup::procedure); !done) return done;
    // HWND_MESSAGE makes a message-only window: it is never visible and gets no broadcasts.
    messages_ = ::CreateWindowExW(0, message_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), this);
    if (!messages_) return fail(system_error_text("CreateWindowExW"));
    return {};
}

Result<std::shared_ptr<Window>> CoreWin32::make_window(WindowSettings settings) {
    auto impl = std::make_shared<Win32Window>(*this, std::move(settings));
    if (auto made = impl->create(); !made) return std::unexpected(made.error());
    return std::static_pointer_cast<Window>(impl);
}

void CoreWin32::show_window(Window &window) {
    static_cast<Win32Window &>(window).show();
}

void CoreWin32::destroy_window(Window &window) {
    ::DestroyWindow(static_cast<Win32Window &>(window).handle());
}

// May be called from any thread. The work is queued before its message is posted, so the message
// finds it there. Each item gets one message and each message runs one item from the front, which
// keeps the order of posting.
void CoreWin32::post(std::function<void()> work) {
    {
        std::lock_guard lock(posted_mutex_);
        if (!accepting_) return;
        posted_.push_back(std::move(work));
    }
    ::PostMessageW(messages_, posted_message, 0, 0);
}

void CoreWin32::run_one_posted() {
    std::function<void()> work;
    {
        std::lock_guard lock(posted_mutex_);
        if (posted_.empty()) return;
        work = std::move(posted_.front());
        posted_.pop_front();
    }
    // Runs after the lock is released: work may itself call post, which would otherwise lock the
    // same non-recursive mutex twice on one thread.
    work();
}

bool CoreWin32::on_ui_thread() const {
    return ::GetCurrentThreadId() == ui_thread_;
}

void CoreWin32::run_loop() {
    MSG message;
    // Ends on WM_QUIT (0) and also on an error (-1), which a plain truth test would take for a
    // message.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void CoreWin32::quit_loop() {
    ::PostQuitMessage(0);
}

Result<std::shared_ptr<EdgeEngine>> CoreWin32::engine() {
    if (engine_) return engine_;
    auto started = EdgeEngine::start(*this);
    // A failed start is not remembered, so the next call tries again.
    if (!started) return started;
    engine_ = *started;
    return engine_;
}

void CoreWin32::engine_lost(const EdgeEngine *lost) {
    // Compared by address, so a late report about an earlier engine leaves its replacement in
    // place.
    if (engine_.get() == lost) engine_.reset();
}

void CoreWin32::after_components_ended() {
    // The windows are gone: the pop-ups and the engine go after them.
    engine_.reset();
    // Work posted too late is dropped unrun: its waiters learn it.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(posted_mutex_);
        accepting_ = false;
        // Swapped out under the lock but destroyed at the end of the function, after its release:
        // destroying a work item can run code of its captures, and that code may call post.
        dropped.swap(posted_);
    }
}

bool CoreWin32::run_until(const std::function<bool()> &done, int timeout_ms) {
    // `done` is tested before the clock, so a condition that already holds gives true even with a
    // timeout of 0.
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    MSG message;
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        bool any = false;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (message.message == WM_QUIT) continue; // the test reads exit_requested()
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Sleeps until input arrives, but at most 10 ms, so that `done` is asked again even when
        // the change it waits for brings no message.
        if (!any) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

} // namespace bramolet::platform::win32

namespace bramolet::platform {

Result<std::unique_ptr<AppCore>> create_core(std::shared_ptr<AppShared> shared) {
    auto core = std::make_unique<win32::CoreWin32>(shared);
    // On failure the unique_ptr destroys the core, whose destructor copes with a message window
    // that was never created.
    if (auto ready = core->init(); !ready) return std::unexpected(ready.error());
    return std::unique_ptr<AppCore>(std::move(core));
}

} // namespace bramolet::platform
