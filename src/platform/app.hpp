#pragma once
// The application: components in order, a type-keyed state registry, a
// set-up hook, an event loop that ends with an exit code. An App is a cheap,
// copyable handle usable from any thread; what touches windows runs on the UI
// thread (post).

#include "platform/assets.hpp"
#include "platform/bridge.hpp"
#include "platform/environment.hpp"
#include "platform/result.hpp"
#include "platform/window.hpp"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace bramolet::platform {

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    LocalAssetOrigin local_assets;
    std::vector<Grant> grants;
    const EmbeddedAsset *assets = nullptr;
    std::size_t asset_count = 0;
    // One extra certificate that a test build trusts, for one host only.
    std::string trusted_certificate_pem;
    std::string trusted_certificate_host;
    // The engine's developer tools (inspector, its keys and menu item).
    bool developer_tools = false;
    // The languages text fields are checked in, before the user's own.
    std::vector<std::string> spelling_languages;
    // The program's icon as PNG images of several sizes, for the windows of
    // a system that takes it from the program rather than from its file.
    const EmbeddedAsset *icons = nullptr;
    std::size_t icon_count = 0;
    // The question a page that asks before it is left puts to the user, and
    // the two answers.
    std::string leave_page_question;
    std::string leave_page_label;
    std::string stay_on_page_label;
    // What the user is told where the web engine is a part of the system
    // that may be missing, before the program ends: what it lacks and where
    // to get it.
    std::string engine_missing_notice;
};

struct Paths {
    std::filesystem::path data_dir;     // per-user data folder of the application
    std::filesystem::path download_dir; // the user's download folder
    // The program file as it was at start-up: an update may rename another
    // file over it, and a restart must start the new one.
    std::filesystem::path executable = {};
    // The program's cache folder (the engine's network cache, the compiled
    // navigation rules); empty where the engine chooses its own.
    std::filesystem::path cache_dir = {};
    // What the program changed in its own environment, with the user's
    // values, which every program it starts gets back.
    UserEnvironment user_environment = {};
};

class StateRegistry {
public:
    template <class T, class... Args> void manage(Args &&...args) {
        std::lock_guard lock(mutex_);
        states_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::forward<Args>(args)...));
    }
    // The state must have been registered; registration happens before the build.
    template <class T> T &get() const {
        std::lock_guard lock(mutex_);
        return *std::static_pointer_cast<T>(states_.at(std::type_index(typeid(T))));
    }
    template <class T> bool has() const {
        std::lock_guard lock(mutex_);
        return states_.contains(std::type_index(typeid(T)));
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

class App;

// What a component's build step decided.
enum class BuildStep { Continue, EndProcess };

class Component {
public:
    virtual ~Component() = default;
    // Runs while the application is built, on the main thread, in the order
    // the components were added. EndProcess ends the process with status 0.
    virtual Result<BuildStep> on_build(App &app) {
        (void)app;
        return BuildStep::Continue;
    }
    // Runs before on_build, before the toolkit and the web engine start (the
    // application has no core yet): for what must be decided cheaply, such
    // as a later launch handing over to the running instance.
    virtual Result<BuildStep> on_prepare(App &app) {
        (void)app;
        return BuildStep::Continue;
    }
    // A window was created (before it is shown to the program's set-up code).
    virtual void on_window_created(App &app, Window &window) {
        (void)app;
        (void)window;
    }
    // A window was moved or resized, by the user, the system or the program
    // (its new geometry is in place).
    virtual void on_window_changed(App &app, Window &window) {
        (void)app;
        (void)window;
    }
    // A window is about to be destroyed.
    virtual void on_window_destroyed(App &app, Window &window) {
        (void)app;
        (void)window;
    }
    // The event loop ended; the process ends right after.
    virtual void on_exit(App &app) { (void)app; }
};

// Backends implement this.
class AppCore {
public:
    virtual ~AppCore() = default;
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual Result<std::shared_ptr<Window>> create_window(WindowSettings settings) = 0;
    virtual void post(std::function<void()> work) = 0;
    virtual void spawn(std::function<void()> work) = 0;
    virtual void exit(int code) = 0;
    // Ends like exit(0), then starts the program file again with `arguments`
    // after its path.
    virtual void restart(std::vector<std::string> arguments) = 0;
    virtual bool on_ui_thread() const = 0;
    // Whether an exit was asked: work posted from then on may never run, so
    // what must not be dropped is refused instead.
    virtual bool exiting() const = 0;
    [[noreturn]] virtual void run() = 0;
};

struct AppShared {
    ShellConfig config;
    Paths paths;
    StateRegistry states;
    std::vector<std::shared_ptr<Component>> components;
    std::function<Result<void>(App &)> setup;
    // Tells the user, in the program's words, that it could not start.
    std::function<void(std::string_view error)> failure_report;
    std::unique_ptr<AppCore> core;
};

class App {
public:
    explicit App(std::shared_ptr<AppShared> shared) : shared_(std::move(shared)) {}

    template <class T> T &state() const { return shared_->states.get<T>(); }

    template <class C> std::shared_ptr<C> component() const {
        for (auto &c : shared_->components)
            if (auto typed = std::dynamic_pointer_cast<C>(c)) return typed;
        return nullptr;
    }

    const ShellConfig &config() const { return shared_->config; }
    const Paths &paths() const { return shared_->paths; }

    // UI thread only.
    std::shared_ptr<Window> window(std::string_view label) const { return shared_->core->window(label); }
    Result<std::shared_ptr<Window>> create_window(WindowSettings settings) const {
        return shared_->core->create_window(std::move(settings));
    }

    // Any thread.
    void post(std::function<void()> work) const { shared_->core->post(std::move(work)); }
    void spawn(std::function<void()> work) const { shared_->core->spawn(std::move(work)); }
    void exit(int code) const { shared_->core->exit(code); }
    void restart(std::vector<std::string> arguments = {}) const { shared_->core->restart(std::move(arguments)); }
    bool on_ui_thread() const { return shared_->core->on_ui_thread(); }
    bool exiting() const { return shared_->core->exiting(); }

    [[noreturn]] void run() const {
        shared_->core->run();
        std::abort(); // the core ends the process
    }

    AppShared &shared() const { return *shared_; }

private:
    std::shared_ptr<AppShared> shared_;
};

class Builder {
public:
    Builder &component(std::shared_ptr<Component> c) {
        shared_->components.push_back(std::move(c));
        return *this;
    }
    template <class T, class... Args> Builder &manage(Args &&...args) {
        shared_->states.manage<T>(std::forward<Args>(args)...);
        return *this;
    }
    Builder &setup(std::function<Result<void>(App &)> hook) {
        shared_->setup = std::move(hook);
        return *this;
    }
    // How a start that fails is told to the user: a build that fails, or a
    // set-up hook that fails once the loop runs.
    Builder &failure_report(std::function<void(std::string_view error)> report) {
        shared_->failure_report = std::move(report);
        return *this;
    }
    // Creates the event loop and builds the components in order. A component
    // that ends the process (a second launch) never returns from here.
    [[nodiscard]] Result<App> build(ShellConfig config);

private:
    std::shared_ptr<AppShared> shared_ = std::make_shared<AppShared>();
};

// Provided by the linked backend.
[[nodiscard]] Result<std::unique_ptr<AppCore>> create_core(std::shared_ptr<AppShared> shared);
// The program's folders. Where the platform needs it, this also sets the
// variables that the toolkit and the engine read at their start: it runs
// first, while the process has a single thread.
[[nodiscard]] Result<Paths> resolve_paths(const std::string &identifier);
// The user's download folder as the system knows it now, looked up when a
// download needs it: it may lie on a drive or share that comes and goes.
// Empty when it cannot be had.
[[nodiscard]] std::filesystem::path current_download_folder();

// Runs `work` on the UI thread and waits for its answer, from any thread
// (directly when already there). nullopt when the event loop dropped the work
// unrun because the program is ending: the waiter wakes either way.
template <class F> auto call_on_ui_thread(const App &app, F work) -> std::optional<std::invoke_result_t<F &>> {
    using T = std::invoke_result_t<F &>;
    if (app.on_ui_thread()) return work();
    struct Wait {
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
        std::optional<T> value;
    };
    // Destroyed with the posted work, run or not.
    struct Done {
        std::shared_ptr<Wait> wait;
        ~Done() {
            std::lock_guard lock(wait->mutex);
            wait->done = true;
            wait->signal.notify_all();
        }
    };
    auto wait = std::make_shared<Wait>();
    app.post([done = std::make_shared<Done>(wait), work = std::move(work)]() mutable {
        T value = work();
        std::lock_guard lock(done->wait->mutex);
        done->wait->value = std::move(value);
    });
    std::unique_lock lock(wait->mutex);
    wait->signal.wait(lock, [&] { return wait->done; });
    return std::move(wait->value);
}

} // namespace bramolet::platform
