/*
 * Stands in for a window and its web view by overriding the protected native_ hooks of the
 * platform classes. The public fields are both the answers and the record: a test sets them before
 * the code under test runs and reads them afterwards. Setters for size, position and the window's
 * modes also write their value back, so a later query sees what was asked. Hooks with nothing to
 * answer return the failure built by unset(). The fields have no lock, so a test that shares a
 * window between threads must order the accesses itself.
 */
#pragma once
// The one fake window of the unit tests: it reports what the test sets and
// records what it is asked. Whatever the test left unset fails, as a
// backend's call can.

#include "platform/window.hpp"

#include <optional>
#include <string>
#include <vector>

namespace bramolet::support {

class FakeWebView final : public platform::WebView {
public:
    // Not linked to the window's `open`: the view still says it is alive after a test marks its
    // window closed.
    bool alive() const override { return true; }

    std::vector<std::string> scripts;      // every script it was asked to run
    bool fail_scripts = false;             // evaluate() then fails (after recording)
    std::optional<platform::Url> document; // what document_url() answers; unset fails
    std::vector<std::string> loads;        // every address it was asked to load

protected:
    platform::Result<platform::Url> native_document_url() override {
        if (!document) return unset();
        return *document;
    }
    platform::Result<void> native_evaluate(const std::string &script) override {
        scripts.push_back(script);
        if (fail_scripts) return platform::fail("evaluation refused by the fake");
        return {};
    }
    // Only the address text is recorded. `document` stays as it was, so a test that wants the load
    // to show in document_url() sets that field too.
    platform::Result<void> native_load(const platform::Url &address) override {
        loads.push_back(address.href);
        return {};
    }
    platform::Result<void> native_set_background(platform::Rgba) override { return unset(); }

private:
    // A std::unexpected converts to a Result of whatever value type, so this one helper serves
    // hooks that return a value and hooks that return none.
    static std::unexpected<platform::Error> unset() { return platform::fail("not in this fake"); }
};

class FakeWindow final : public platform::Window {
public:
    explicit FakeWindow(std::string label = "principale") : label_(std::move(label)) {}

    std::string label() const override { return label_; }
    bool alive() const override { return open; }
    platform::WebView &web_view() override { return view; }

    // What the window reports.
    bool open = true;
    // Independent of `inner`: set_size changes the inner size alone, and the outer size keeps
    // failing until a test gives one.
    std::optional<platform::PhysicalSize> outer;
    platform::PhysicalSize inner{1280, 800};
    platform::PhysicalPosition position{0, 0};
    std::vector<platform::Screen> screen_list{platform::Screen{{0, 0}, {1920, 1040}, 1.0}}; // the first is current
    bool maximized = false, fullscreen = false, visible = true, decorated = true;
    std::vector<std::pair<platform::Rgba, platform::Rgba>> title_bar_colours; // (caption, text), each time set

    // What it was asked: "size WxH", "position X,Y", "center", "maximize",
    // "unmaximize", "fullscreen", "windowed", "decorated", "undecorated".
    std::vector<std::string> calls;
    // Keeps the size as it was passed, whereas the entry in `calls` has its fractions cut off by
    // the conversion to int.
    std::optional<platform::LogicalSize> requested_size; // the last set_size
    std::vector<platform::Notice> notices;               // every notice shown, in order
    FakeWebView view;

protected:
    platform::Result<platform::PhysicalSize> native_outer_size() override {
        if (!outer) return unset();
        return *outer;
    }
    platform::Result<platform::PhysicalSize> native_inner_size() override { return inner; }
    platform::Result<platform::PhysicalPosition> native_outer_position() override { return position; }
    platform::Result<std::optional<platform::Screen>> native_current_screen() override {
        // An empty list is a successful answer that holds no screen, not a failure; this lets a
        // test tell "no current screen" from a call that failed.
        if (screen_list.empty()) return std::optional<platform::Screen>();
        return std::optional<platform::Screen>(screen_list.front());
    }
    platform::Result<std::vector<platform::Screen>> native_screens() override { return screen_list; }
    // Fails even though the screens carry a scale factor, so code under test that needs the scale
    // has to get it from a screen or cope with the failure.
    platform::Result<double> native_scale_factor() override { return unset(); }
    platform::Result<void> native_set_size(platform::LogicalSize size) override {
        calls.push_back("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        requested_size = size;
        // The request is logical and `inner` is physical, so the first screen's scale is applied,
        // or 1.0 without a screen. At a scale of 1.5, a request for 801x600 is recorded as "size
        // 801x600" and leaves `inner` at 1201x900, the half pixel being dropped.
        const double scale = screen_list.empty() ? 1.0 : screen_list.front().scale_factor;
        inner = {int(size.width * scale), int(size.height * scale)};
        return {};
    }
    platform::Result<void> native_set_position(platform::PhysicalPosition p) override {
        calls.push_back("position " + std::to_string(p.x) + "," + std::to_string(p.y));
        // Stored unchanged, without a check against the screens, so a position outside all of them
        // is reported back as given.
        position = p;
        return {};
    }
    platform::Result<void> native_center() override {
        // Only the request is recorded: `position` does not move, and a test should look for
        // "center" in `calls` rather than for new coordinates.
        calls.push_back("center");
        return {};
    }
    platform::Result<platform::Theme> native_theme() override { return unset(); }
    platform::Result<void> native_set_background(platform::Rgba) override { return unset(); }
    platform::Result<void> native_set_title_bar_colours(platform::Rgba caption, platform::Rgba text) override {
        // Kept out of `calls`, as notices are, so the order between these and the size or mode
        // requests is not recorded.
        title_bar_colours.emplace_back(caption, text);
        return {};
    }
    platform::Result<void> native_set_title(const std::string &) override { return unset(); }
    platform::Result<std::string> native_title() override { return unset(); }
    platform::Result<bool> native_is_maximized() override { return maximized; }
    platform::Result<void> native_set_maximized(bool value) override {
        // An entry is added even when the value is already the current one, so `calls` counts
        // requests, not changes. The modes are separate flags: maximizing neither ends fullscreen
        // nor alters `inner` or `position`. The fullscreen and decoration setters work the same
        // way.
        calls.push_back(value ? "maximize" : "unmaximize");
        maximized = value;
        return {};
    }
    platform::Result<bool> native_is_fullscreen() override { return fullscreen; }
    platform::Result<void> native_set_fullscreen(bool value) override {
        calls.push_back(value ? "fullscreen" : "windowed");
        fullscreen = value;
        return {};
    }
    platform::Result<bool> native_is_visible() override { return visible; }
    platform::Result<bool> native_is_decorated() override { return decorated; }
    platform::Result<void> native_set_decorated(bool value) override {
        calls.push_back(value ? "decorated" : "undecorated");
        decorated = value;
        return {};
    }
    platform::Result<void> native_bring_forward() override { return unset(); }
    // The request fails and `open` keeps its value; a test that needs a closed window sets `open`
    // to false itself.
    platform::Result<void> native_close() override { return unset(); }
    platform::Result<void> native_start_dragging() override { return unset(); }
    platform::Result<void> native_toggle_maximize() override { return unset(); }
    platform::Result<void> native_show_notice(platform::Notice notice) override {
        notices.push_back(std::move(notice));
        return {};
    }

private:
    static std::unexpected<platform::Error> unset() { return platform::fail("not in this fake"); }
    std::string label_;
};

} // namespace bramolet::support
