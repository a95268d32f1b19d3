#pragma once
// One window with one web view. A Window is a light handle, used on the UI
// thread only; reach it from other threads through App::post.

#include "platform/result.hpp"
#include "platform/url.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::platform {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct LogicalSize {
    double width = 0, height = 0;
};
struct PhysicalSize {
    int width = 0, height = 0;
};
struct PhysicalPosition {
    int x = 0, y = 0;
};

struct Screen {
    PhysicalPosition work_area_position;
    PhysicalSize work_area_size;
    double scale_factor = 1.0;
};

enum class Theme { Light, Dark };

enum class NewWindowAnswer { Allow, Deny };

struct NewWindowFeatures {
    std::optional<int> x, y, width, height;
};

enum class PageLoad { Started, Finished };

enum class WindowEvent { CloseRequested, ThemeChanged };
enum class CloseDecision { Proceed, Prevent };

// A download that the page started; `destination` is what the engine suggests.
struct DownloadRequest {
    Url url;
    std::string suggested_name;
};
enum class DownloadEvent { Requested, Finished, Failed };
struct DownloadDecision {
    bool proceed = true;
    std::string destination; // absolute path; empty keeps the engine's choice
};

struct WebViewHooks {
    // Top-level navigations only. true lets it proceed.
    std::function<bool(const Url &)> navigation;
    std::function<NewWindowAnswer(Url, NewWindowFeatures)> new_window;
    std::function<void(PageLoad, const Url &)> page_load;
    std::function<DownloadDecision(DownloadEvent, const DownloadRequest &, const std::string &path)> download;
};

// What may be shown as a top-level document without asking the navigation
// hook first. Everything else top-level is stopped before any request leaves
// and handed to the navigation hook. The engine applies this to top-level
// documents only, so frames of any origin keep loading. A blob: address
// counts as the page that made it (the address inside it): it shows when
// that page would, unless "blob" itself is among the schemes.
struct TopLevelPolicy {
    std::vector<std::string> schemes;          // any address with these schemes
    std::vector<std::string> https_site_hosts; // https on the host or its subdomains
    std::vector<std::string> hosts_any_scheme; // any scheme on these hosts
    std::vector<std::string> addresses;        // exactly these, query and fragment aside ("about:blank")
    std::vector<std::string> reserved_paths;   // never load on an address above
};

struct WindowSettings {
    std::string label;
    std::string url;
    std::string title;
    LogicalSize inner_size;
    LogicalSize min_inner_size;
    Rgba background;
    std::string initialization_script; // main frame only, at document start
    bool file_drop_handler = false;    // false: drops reach the page
    WebViewHooks hooks;
    TopLevelPolicy top_level;
};

// One window with its web view, implemented by a backend. Used on the UI
// thread only; other threads reach it through App::post.
class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // Runs a script in the page without waiting for its result.
    virtual Result<void> evaluate(const std::string &script) = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<std::optional<Screen>> current_screen() = 0;
    virtual Result<std::vector<Screen>> screens() = 0;
    virtual Result<void> set_size(LogicalSize size) = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;
    virtual Result<void> center() = 0;
    virtual Result<Theme> theme() = 0;
    virtual Result<void> set_background(Rgba colour) = 0;
    virtual Result<void> set_webview_background(Rgba colour) = 0;
    // Title bar: Windows takes the colours; elsewhere the window manager is
    // asked for the dark or light decoration that matches the caption colour.
    virtual Result<void> set_title_bar_colours(Rgba caption, Rgba text) = 0;
    virtual Result<void> set_title(const std::string &title) = 0;
    virtual Result<std::string> title() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<void> set_maximized(bool maximized) = 0;
    virtual Result<bool> is_fullscreen() = 0;
    virtual Result<void> set_fullscreen(bool fullscreen) = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_decorated() = 0;
    virtual Result<void> set_decorated(bool decorated) = 0;
    virtual Result<void> bring_forward() = 0;
    // Asks the window to close as the user would (window events still run).
    virtual Result<void> close() = 0;
    virtual Result<void> on_window_event(std::function<CloseDecision(Window &, WindowEvent)> hook) = 0;
};

} // namespace bramolet::platform
