#pragma once
// The pieces of the Windows single-instance guard, apart so that tests can
// drive them without an application: a named mutex that tells whether an
// instance runs, and a hidden message-only window of that instance that
// receives the later launches' messages as WM_COPYDATA.

#include "platform/result.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32/win32.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace bramolet::platform::single_instance_win32 {

// The WM_COPYDATA kind of a launch message; any other is ignored.
inline constexpr ULONG_PTR launch_message_kind = 1542;

struct GuardNames {
    std::wstring mutex;        // "{identifier}-sim"
    std::wstring window_class; // "{identifier}-sic"
    std::wstring window_title; // "{identifier}-siw"
};
[[nodiscard]] GuardNames guard_names(const std::string &identifier);

// Creates the named mutex. nullopt: it exists already (another instance, or
// another launch in this process). Kept while the handle lives.
[[nodiscard]] Result<std::optional<win32::Handle>> take_mutex(const std::wstring &name);

// The running instance's message window; nullptr while there is none (the
// instance has not created it yet, or has destroyed it).
[[nodiscard]] HWND find_window(const GuardNames &names);

// Lets the running instance's `window` come to the foreground, hands it
// `bytes` and waits for its answer. Fails when the window does not take the
// launch (it refuses, is gone, or hangs).
[[nodiscard]] Result<void> send_message(HWND window, std::string_view bytes);

// The message-only window, on a thread of its own with its own message loop.
// A message of the launch kind that decodes goes to the handler (on that
// thread), whose answer is the message's; anything else is refused.
class Listener {
public:
    using Handler = LaunchHandler;

    [[nodiscard]] static Result<std::unique_ptr<Listener>> start(const GuardNames &names, Handler handler);
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // Destroys the window and ends the thread. Idempotent. A handler still
    // deciding must have been answered first.
    void stop();

    // The window procedure's way in: true when the launch was taken.
    bool receive(const COPYDATASTRUCT &data);

private:
    explicit Listener(Handler handler) : handler_(std::move(handler)) {}
    void run(const GuardNames &names, std::function<void(Result<HWND>)> ready);

    Handler handler_;
    HWND window_ = nullptr;
    std::thread thread_;
};

} // namespace bramolet::platform::single_instance_win32
