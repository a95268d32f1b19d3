#pragma once
// An application without a backend, for testing components: posted work
// waits in a queue until the test runs it, as the UI thread would.

#include "platform/app.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace bramolet::support {

class FakeCore : public platform::AppCore {
public:
    std::shared_ptr<platform::Window> window(std::string_view label) override {
        const auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second;
    }
    platform::Result<std::shared_ptr<platform::Window>> create_window(platform::WindowSettings) override {
        return platform::fail("no windows here");
    }
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        ++posts_;
        posted_.notify_all();
        if (drop_posts_) return;
        queue_.push_back(std::move(work));
    }
    void spawn(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
    void exit(int) override {}
    void restart(std::vector<std::string>) override {}
    bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
    bool exiting() const override { return false; }
    [[noreturn]] void run() override { std::terminate(); }

    // Waits until some work was posted, then runs it on this thread; false
    // if nothing came within `patience`.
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
    // Waits until `count` pieces of work were posted in all, run, waiting or
    // dropped; false if they did not come within `patience`.
    bool wait_for_posts(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, patience, [&] { return posts_ >= count; });
    }
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // Posted work is destroyed unrun, as by a loop that has ended.
    void drop_posts() {
        std::lock_guard lock(mutex_);
        drop_posts_ = true;
        queue_.clear();
    }

    // The windows that window() finds, by label.
    std::map<std::string, std::shared_ptr<platform::Window>, std::less<>> windows;

private:
    std::thread::id ui_thread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    bool drop_posts_ = false;
    std::size_t posts_ = 0;
};

// An App over a new core of type `Core`; `core` points at it.
template <class Core>
platform::App make_app_over(Core *&core, platform::ShellConfig config = {}, platform::Paths paths = {}) {
    auto shared = std::make_shared<platform::AppShared>();
    shared->config = std::move(config);
    shared->paths = std::move(paths);
    auto owned = std::make_unique<Core>();
    core = owned.get();
    shared->core = std::move(owned);
    return platform::App(shared);
}

inline platform::App make_fake_app(FakeCore *&core, platform::ShellConfig config = {}, platform::Paths paths = {}) {
    return make_app_over(core, std::move(config), std::move(paths));
}

} // namespace bramolet::support
