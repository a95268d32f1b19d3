#pragma once
// Window-state store: remembers each window's size, position and states in a
// JSON file of the application's data folder, restores them when a window of
// the same label is created, and writes the file when the application exits.
//
// Units, chosen so that each value goes back through the Window interface
// unchanged:
//   width, height   the inner (content) size in logical pixels, what
//                   Window::set_size takes and what WindowSettings::inner_size
//                   holds;
//   x, y            the outer position in physical screen pixels, what
//                   Window::set_position takes;
//   prev_x, prev_y  the outer position the window really had when it was
//                   last seen. For a window in its normal state it equals x, y;
//                   for a maximized or full-screen one, width, height, x, y
//                   keep the last normal geometry (so that leaving those
//                   states later returns to it) and prev_x, prev_y tell where
//                   the maximized window stood.
//   maximized, visible, decorated, fullscreen.
// `visible` is recorded but not applied: showing the window is the program's
// own business.
//
// A missing, unreadable or malformed file restores nothing; an entry with a
// missing member or a value of the wrong type is ignored. A saved position is
// applied only when the window would lie visibly on a connected screen.

#include "platform/app.hpp"
#include "platform/file.hpp"
#include "platform/result.hpp"
#include "platform/window.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

// Which properties the store saves and restores.
struct WindowStateFlags {
    bool size = true;
    bool position = true;
    bool maximized = true;
    bool visible = true;
    bool decorations = true;
    bool fullscreen = true;

    static WindowStateFlags all() { return {}; }
};

struct WindowStateEntry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int prev_x = 0;
    int prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowStateEntry &) const = default;
};

using WindowStates = std::map<std::string, WindowStateEntry, std::less<>>;

// Parses the file's text; what cannot be read is left out.
[[nodiscard]] WindowStates parse_window_states(std::string_view text);
// The file's text: one object keyed by label, members in the documented order.
[[nodiscard]] std::string serialise_window_states(const WindowStates &states);

// Whether a window whose outer top-left corner is at `position` and whose
// inner size is `size` (logical pixels) shows enough of itself on one of the
// screens' work areas to be caught with the mouse.
[[nodiscard]] bool lies_on_a_screen(PhysicalPosition position, LogicalSize size, const std::vector<Screen> &screens);

class WindowStateStore : public Component {
public:
    explicit WindowStateStore(std::string file_name, WindowStateFlags flags = WindowStateFlags::all(),
                              std::shared_ptr<Files> files = system_files());

    Result<BuildStep> on_build(App &app) override;
    void on_window_created(App &app, Window &window) override;
    // Follows a window's normal geometry as it changes, so that a window
    // maximized or full screen at its end keeps the geometry it last had
    // in its normal state.
    void on_window_changed(App &app, Window &window) override;
    void on_window_destroyed(App &app, Window &window) override;
    void on_exit(App &app) override;

    // Reads the window's current state into the store (done when the window
    // is destroyed; call it too before a change that loses the geometry).
    void remember(NativeWindow &window);
    // The saved or remembered entry of a label. UI thread.
    [[nodiscard]] std::optional<WindowStateEntry> entry(std::string_view label) const;

    // Load and save against an explicit file, for callers without an App.
    void load(const std::filesystem::path &file);
    [[nodiscard]] Result<void> save(const std::filesystem::path &file) const;

private:
    void restore(NativeWindow &window, const WindowStateEntry &saved) const;

    std::string file_name_;
    WindowStateFlags flags_;
    std::shared_ptr<Files> files_;
    std::filesystem::path file_;
    WindowStates states_;
};

} // namespace bramolet::platform
