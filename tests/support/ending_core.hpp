#pragma once
// A core that remembers an exit request (as the real one does): posted work
// waits in a queue until the test runs it, as on the UI thread.

#include "platform/app.hpp"
#include "platform/exit_state.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace bramolet::testing {

class EndingCore final : public platform::AppCore, public platform::ExitState {
public:
    std::shared_ptr<platform::Window> window(std::string_view) override { return nullptr; }
    platform::Result<std::shared_ptr<platform::Window>> create_window(platform::WindowSettings) override {
        return platform::fail("no windows here");
    }
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        posted_.notify_all();
    }
    void spawn(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
    void exit(int) override { exiting_ = true; }
    void restart() override {}
    bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
    [[noreturn]] void run() override { std::terminate(); }
    bool exiting() const override { return exiting_.load(); }

    // Runs the next posted work on this thread; false if none came in time.
    bool run_next(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            if (!posted_.wait_for(lock, patience, [&] { return !queue_.empty(); })) return false;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        return true;
    }

private:
    std::thread::id ui_thread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    std::atomic<bool> exiting_{false};
};

// An App over an EndingCore; `core` points at it.
inline platform::App make_ending_app(EndingCore *&core, platform::ShellConfig config = {}) {
    auto shared = std::make_shared<platform::AppShared>();
    shared->config = std::move(config);
    auto owned = std::make_unique<EndingCore>();
    core = owned.get();
    shared->core = std::move(owned);
    return platform::App(shared);
}

} // namespace bramolet::testing
