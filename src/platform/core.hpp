#pragma once
// The application core that every backend shares: the registry of the
// program's windows, the program's end (the last window gone, an exit or a
// restart asked from any thread), the set-up hook, and the components told
// of each window and, at the end, in the reverse order they were added. A
// backend adds its event loop, posting to the UI thread and its native
// windows.

#include "platform/app.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

class Core : public AppCore {
public:
    explicit Core(std::shared_ptr<AppShared> shared);

    std::shared_ptr<Window> window(std::string_view label) final;
    Result<std::shared_ptr<Window>> create_window(WindowSettings settings) final;
    void spawn(std::function<void()> work) final;
    void exit(int code) final;
    void restart(std::vector<std::string> arguments) final;
    bool exiting() const final { return exit_asked_.load(); }
    // Runs the set-up hook once the loop turns, then the loop; at its end
    // the windows still open and the components end, and so does the process.
    [[noreturn]] void run() final;
    // The same, up to the process's end: the exit code asked. (run() then
    // starts the program again if a restart was asked, and ends.)
    int run_to_end();

    // Runs the set-up hook as the loop does when it starts.
    Result<void> run_setup();
    // The code of the last exit request, if any (tests drive the loop themselves).
    std::optional<int> exit_requested() const {
        return exit_asked_ ? std::optional<int>(exit_code_.load()) : std::nullopt;
    }
    App app() const { return App(shared_.lock()); }
    const ShellConfig &config() const { return config_; }

    // What a backend's windows report.
    // The window is about to go: the components record its last state.
    void window_closing(Window &window);
    // The window was moved or resized: the components hear of it, once it is
    // registered (not while it is being made).
    void window_changed(Window &window);
    // The window went: it leaves the registry, and the last one to go ends
    // the program.
    void window_destroyed(Window &window);
    // The desktop session is ending (a logout, a shutdown, the service
    // manager stopping the program): the program ends as after a close, the
    // windows' state saved and status 0, but asks the page nothing, since the
    // session will not wait for its answer.
    void session_ending() { exit(0); }
    // The same at once, before returning, for a system that ends the process
    // as soon as it has told it (Windows after WM_ENDSESSION): the windows'
    // state recorded and the components ended now; the loop ends after.
    void session_ended_now();
    // The registered window at this address, kept alive while held.
    std::shared_ptr<Window> find(const Window *raw) const;

protected:
    // A native window for `settings`, not shown yet.
    virtual Result<std::shared_ptr<Window>> make_window(WindowSettings settings) = 0;
    // Shows a window that make_window made, and starts its page.
    virtual void show_window(Window &window) = 0;
    // Destroys a window still open at the program's end.
    virtual void destroy_window(Window &window) = 0;
    // Runs the event loop until quit_loop is called.
    virtual void run_loop() = 0;
    // Ends run_loop; runs on the UI thread.
    virtual void quit_loop() = 0;
    // The last of the program's end, once the components have ended: what
    // the backend still holds goes.
    virtual void after_components_ended() {}

    // The windows open, in the order they were made; all of this backend's type.
    template <class W> std::vector<std::shared_ptr<W>> open_windows() const {
        std::vector<std::shared_ptr<W>> open;
        for (const auto &w : windows_)
            if (w->alive()) open.push_back(std::static_pointer_cast<W>(w));
        return open;
    }

private:
    void finish();

    std::weak_ptr<AppShared> shared_;
    const ShellConfig &config_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::atomic<int> exit_code_{0};
    std::atomic<bool> exit_asked_{false};
    std::atomic<bool> restart_{false};
    std::vector<std::string> restart_arguments_; // set before the loop is asked to end
    bool quitting_ = false;
    bool finished_ = false; // the end has run (it runs once)
};

} // namespace bramolet::platform
