#pragma once
// The Win32 backend's application core: the thread's message loop, a hidden
// message window that carries work posted from other threads, and the
// program's windows.

#include "platform/core.hpp"
#include "platform/win32/win32.hpp"
#include "platform/win32/window-win32.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace bramolet::platform::win32 {

class EdgeEngine;

class CoreWin32 final : public Core {
public:
    explicit CoreWin32(std::shared_ptr<AppShared> shared);
    ~CoreWin32() override;

    Result<void> init();

    void post(std::function<void()> work) override;
    bool on_ui_thread() const override;

    // For tests that drive the loop themselves: dispatches messages until
    // `done` holds or the time runs out; false on time-out.
    bool run_until(const std::function<bool()> &done, int timeout_ms);

    // The message window's way in.
    void run_one_posted();

    // The web engine of the process, started with the first window that
    // needs it.
    Result<std::shared_ptr<EdgeEngine>> engine();
    // That engine's process ended: the next window, or the next view of a
    // window, starts another.
    void engine_lost(const EdgeEngine *lost);

private:
    Result<std::shared_ptr<Window>> make_window(WindowSettings settings) override;
    void show_window(Window &window) override;
    void destroy_window(Window &window) override;
    void run_loop() override;
    void quit_loop() override;
    void after_components_ended() override;

    DWORD ui_thread_ = 0;
    HWND messages_ = nullptr;
    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    bool accepting_ = true; // under posted_mutex_: false once the loop ended
    std::shared_ptr<EdgeEngine> engine_;
};

} // namespace bramolet::platform::win32
