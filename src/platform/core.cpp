#include "platform/core.hpp"
#include "platform/process.hpp"

#include <cstdlib>
#include <thread>

namespace bramolet::platform {

Core::Core(std::shared_ptr<AppShared> shared) : shared_(shared), config_(shared->config) {}

std::shared_ptr<Window> Core::window(std::string_view label) {
    for (auto &w : windows_)
        if (w->alive() && w->label() == label) return w;
    return nullptr;
}

std::shared_ptr<Window> Core::find(const Window *raw) const {
    for (auto &w : windows_)
        if (w.get() == raw) return w;
    return nullptr;
}

Result<std::shared_ptr<Window>> Core::create_window(WindowSettings settings) {
    if (window(settings.label)) return fail("a window labelled '" + settings.label + "' already exists");
    auto made = make_window(std::move(settings));
    if (!made) return made;
    windows_.push_back(*made);
    // Saved state goes on before the window is seen, so that it does not jump.
    App a = app();
    for (auto &component : a.shared().components)
        component->on_window_created(a, **made);
    show_window(**made);
    return made;
}

void Core::window_closing(Window &window) {
    App a = app();
    for (auto &component : a.shared().components)
        component->on_window_destroyed(a, window);
}

void Core::window_changed(Window &window) {
    if (!find(&window) || !window.alive()) return;
    App a = app();
    for (auto &component : a.shared().components)
        component->on_window_changed(a, window);
}

void Core::window_destroyed(Window &window) {
    auto keep = find(&window);
    std::erase_if(windows_, [&](auto &w) { return w.get() == &window; });
    // The only window closed: the program ends.
    if (windows_.empty() && !quitting_) exit(0);
}

void Core::spawn(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

void Core::exit(int code) {
    exit_code_ = code;
    exit_asked_ = true;
    post([this] { quit_loop(); });
}

void Core::restart(std::vector<std::string> arguments) {
    restart_arguments_ = std::move(arguments);
    restart_ = true;
    exit(0);
}

Result<void> Core::run_setup() {
    App a = app();
    if (!a.shared().setup) return {};
    return a.shared().setup(a);
}

void Core::run() {
    const int code = run_to_end();
    const Paths &paths = app().paths();
    if (restart_) (void)start_copy_of_this_program(paths.executable, restart_arguments_, paths.user_environment);
    std::exit(code);
}

int Core::run_to_end() {
    // The set-up hook runs once the loop is running. A set-up that fails
    // leaves no window: the user is told, and the program ends there.
    post([this] {
        if (auto done = run_setup(); !done) {
            App a = app();
            if (a.shared().failure_report && !done.error().told) a.shared().failure_report(done.error().text);
            std::_Exit(1);
        }
    });
    run_loop();
    finish();
    return exit_code_;
}

void Core::session_ended_now() {
    exit(0);
    finish();
}

void Core::finish() {
    if (finished_) return;
    finished_ = true;
    quitting_ = true;
    App a = app();
    // Windows still open see their last state recorded, then go.
    for (auto &w : std::vector(windows_)) {
        if (!w->alive()) continue;
        window_closing(*w);
        destroy_window(*w);
    }
    windows_.clear();
    // Components end in the reverse order they were added: the single-instance
    // guard, added first, lets go only once the others have written their
    // files, so that a launch that becomes the next instance finds them whole.
    auto &components = a.shared().components;
    for (auto component = components.rbegin(); component != components.rend(); ++component)
        (*component)->on_exit(a);
    after_components_ended();
}

} // namespace bramolet::platform
