#pragma once
// The Win32 backend's application core: the thread's message loop, a hidden
// message window that carries work posted from other threads, and the
// program's windows.

#include "platform/app.hpp"
#include "platform/win32/win32.hpp"
#include "platform/win32/window-win32.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace bramolet::platform::win32 {

class CoreWin32 final : public AppCore {
public:
    explicit CoreWin32(std::shared_ptr<AppShared> shared);
    ~CoreWin32() override;

    Result<void> init();

    std::shared_ptr<Window> window(std::string_view label) override;
    Result<std::shared_ptr<Window>> create_window(WindowSettings settings) override;
    void post(std::function<void()> work) override;
    void spawn(std::function<void()> work) override;
    void exit(int code) override;
    void restart(std::vector<std::string> arguments) override;
    bool on_ui_thread() const override;
    [[noreturn]] void run() override;

    // For tests that drive the loop themselves: dispatches messages until
    // `done` holds or the time runs out; false on time-out.
    bool run_until(const std::function<bool()> &done, int timeout_ms);
    Result<void> run_setup();
    std::optional<int> exit_requested() const {
        return exit_asked_ ? std::optional<int>(exit_code_.load()) : std::nullopt;
    }

    // Window plumbing.
    void window_closing(Win32Window &window);
    void window_destroyed(Win32Window &window);
    std::shared_ptr<Win32Window> find(Win32Window *raw);

    // The message window's way in.
    void run_one_posted();

private:
    App app() const { return App(shared_.lock()); }
    void finish();

    std::weak_ptr<AppShared> shared_;
    DWORD ui_thread_ = 0;
    HWND messages_ = nullptr;
    std::vector<std::shared_ptr<Win32Window>> windows_;
    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    bool accepting_ = true; // under posted_mutex_: false once the loop ended
    std::atomic<int> exit_code_{0};
    std::atomic<bool> restart_{false};
    std::vector<std::string> restart_arguments_; // set before the loop is asked to end
    std::atomic<bool> exit_asked_{false};
    bool quitting_ = false;
};

} // namespace bramolet::platform::win32
