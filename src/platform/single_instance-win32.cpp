// The Windows single-instance guard: a named mutex, and a message-only window
// that receives the later launches' messages as WM_COPYDATA.

#include "platform/single_instance-win32.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/win32.hpp"

#include <shellapi.h>

#include <climits>
#include <future>

namespace bramolet::platform {

namespace single_instance_win32 {

namespace {

// A later launch waits this long for the running instance's answer: longer
// than the instance gives its UI thread to decide.
constexpr UINT send_timeout_ms = 30000;

// The Listener is reached through the window itself: run passes its `this` to CreateWindowExW,
// WM_NCCREATE stores it, and WM_COPYDATA reads it back. WM_NCCREATE must go on to DefWindowProcW,
// since a FALSE answer would cancel the creation. WM_CLOSE has no branch because the default
// handling already destroys the window.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_COPYDATA) {
        auto *listener = reinterpret_cast<Listener *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
        return listener && data && listener->receive(*data) ? TRUE : FALSE;
    } else if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

GuardNames guard_names(const std::string &identifier) {
    const std::wstring base = win32::wide_of_utf8(identifier);
    return {base + L"-sim", base + L"-sic", base + L"-siw"};
}

Result<std::optional<win32::Handle>> take_mutex(const std::wstring &name) {
    ::SetLastError(ERROR_SUCCESS);
    // The mutex is created unowned and nobody here waits on it: its existence alone is the lock.
    // The system removes it with its last handle, also when the process dies.
    win32::Handle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex) return fail(system_error_text("CreateMutexW"));
    // CreateMutexW succeeds for an existing name too and returns a handle to it. That handle
    // closes on return; if kept, it would hold the name in being after the first instance had
    // ended.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
    return std::optional<win32::Handle>(std::move(mutex));
}

HWND find_window(const GuardNames &names) {
    // FindWindowExW under HWND_MESSAGE: FindWindowW does not look at
    // message-only windows on Windows.
    return ::FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(), names.window_title.c_str());
}

Result<void> send_message(HWND window, std::string_view bytes) {
    if (bytes.size() > max_launch_message_size) return fail("launch message too long");
    // The running instance may bring its window forward for this launch.
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != 0) ::AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{};
    data.dwData = launch_message_kind;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char *>(bytes.data());
    DWORD_PTR taken = FALSE;
    if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                               send_timeout_ms, &taken))
        return fail(system_error_text("SendMessageTimeoutW"));
    // Success of the call means only that the window answered in time; `taken` holds what
    // window_procedure returned.
    if (taken != TRUE) return fail("the running instance refused the message");
    return {};
}

Result<std::unique_ptr<Listener>> Listener::start(const GuardNames &names, Handler handler) {
    std::unique_ptr<Listener> listener(new Listener(std::move(handler)));
    std::promise<Result<HWND>> promise;
    auto ready = promise.get_future();
    // A window's messages go to the thread that created it, so the listener's thread creates it
    // and start waits on the future for the outcome. Each path through run calls `ready` exactly
    // once: without the call start would wait for ever, and a second one would make set_value
    // throw. The names are copied because the thread needs them until it ends.
    listener->thread_ = std::thread([raw = listener.get(), names, &promise] {
        name_this_thread(listener_thread_name.data());
        raw->run(names, [&promise](Result<HWND> window) { promise.set_value(std::move(window)); });
    });
    auto window = ready.get();
    if (!window) {
        listener->thread_.join();
        return std::unexpected(window.error());
    }
    listener->window_ = *window;
    return listener;
}

void Listener::run(const GuardNames &names, std::function<void(Result<HWND>)> ready) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = names.window_class.c_str();
    // A class already registered in this process, by a listener not yet gone for example, has the
    // same name and serves as well.
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        ready(fail(system_error_text("RegisterClassExW")));
        return;
    }
    const HWND window = ::CreateWindowExW(0, names.window_class.c_str(), names.window_title.c_str(), 0, 0, 0, 0, 0,
                                          HWND_MESSAGE, nullptr, instance, this);
    if (!window) {
        ready(fail(system_error_text("CreateWindowExW")));
        ::UnregisterClassW(names.window_class.c_str(), instance);
        return;
    }
    ready(window);
    MSG message;
    // WM_COPYDATA is a sent message, which the system passes to the window procedure inside
    // GetMessageW. The comparison ends the loop both at WM_QUIT (0) and at an error (-1).
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::UnregisterClassW(names.window_class.c_str(), instance);
}

bool Listener::receive(const COPYDATASTRUCT &data) {
    if (data.dwData != launch_message_kind || data.lpData == nullptr) return false;
    // The data belongs to the sender and is valid only during this message, so decoding copies it
    // into strings of its own before the handler gets it.
    auto message = decode_launch_message(std::string_view(static_cast<const char *>(data.lpData), data.cbData));
    return message && handler_(std::move(*message));
}

void Listener::stop() {
    if (!thread_.joinable()) return;
    // A window is destroyed by its own thread: WM_CLOSE leads to
    // DestroyWindow there, then WM_DESTROY ends the loop.
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
    window_ = nullptr;
}

Listener::~Listener() {
    stop();
}

} // namespace single_instance_win32

namespace win = single_instance_win32;

// The arguments as the system holds them (UTF-16), not `argv`, whose
// narrow texts lose what the code page cannot write.
LaunchInfo launch_info_of_process(int, char *[]) {
    LaunchInfo launch;
    int count = 0;
    wchar_t **args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (args) {
        for (int i = 0; i < count; ++i)
            launch.args.push_back(win32::utf8_of_wide(args[i]));
        ::LocalFree(args);
    }
    std::wstring cwd(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A result below the buffer's size is the length without the zero; otherwise it is the
        // size needed, zero included. From the initial 260, a folder of 300 characters gives 301,
        // then 300 in the enlarged buffer. Further turns serve only a directory that changes in
        // between.
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
        if (length == 0) break;
        if (length < cwd.size()) {
            cwd.resize(length);
            launch.cwd = win32::utf8_of_wide(cwd);
            break;
        }
        cwd.resize(length);
    }
    return launch;
}

using Win32Lock = HeldInstanceLock<win32::Handle, win::Listener>;

Result<std::optional<std::unique_ptr<InstanceLock>>> take_instance_lock(const std::string &identifier,
                                                                        LaunchHandler handler) {
    const auto names = win::guard_names(identifier);
    auto mutex = win::take_mutex(names.mutex);
    if (!mutex) return std::unexpected(mutex.error());
    if (!*mutex) return std::nullopt;
    auto held = std::make_unique<Win32Lock>();
    held->lock = std::move(**mutex);
    // The lock is kept even if the window cannot be created: later launches then find no window
    // and run on their own once their wait is over.
    if (auto listener = win::Listener::start(names, std::move(handler))) held->listener = std::move(*listener);
    return std::optional<std::unique_ptr<InstanceLock>>(std::move(held));
}

namespace {

// The running instance's message window, found.
struct Win32Link final : ListenerLink {
    explicit Win32Link(HWND window) : window(window) {}
    Result<void> hand_over(std::string_view message) override { return win::send_message(window, message); }
    HWND window;
};

} // namespace

Result<std::optional<std::unique_ptr<ListenerLink>>> reach_listener(const std::string &identifier) {
    // The link holds the bare window handle and owns nothing. If the window goes before hand_over,
    // the send fails and the launch runs on its own.
    const HWND window = win::find_window(win::guard_names(identifier));
    if (!window) return std::nullopt;
    return std::optional<std::unique_ptr<ListenerLink>>(std::make_unique<Win32Link>(window));
}

} // namespace bramolet::platform
