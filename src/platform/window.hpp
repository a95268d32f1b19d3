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
    // A click in a page of the policy started it: only such a download may
    // open by itself once saved.
    bool clicked_in_site_page = false;
};
enum class DownloadEvent { Requested, Finished, Failed };
struct DownloadDecision {
    bool proceed = true;
    std::string destination; // absolute path; empty keeps the engine's choice
};

// What a page may ask the user to allow.
enum class PermissionKind { Notifications, Camera, Microphone, CameraAndMicrophone, Geolocation, ClipboardRead };

// A page's request for a permission, with what the engine tells of who asked.
struct PermissionRequest {
    PermissionKind kind = PermissionKind::Notifications;
    // The view's top-level document when the engine asked (its last committed load).
    Url top_document;
    // The document that asked and whether it is the top one, where the
    // engine names them; nothing where it does not.
    std::optional<Url> requester;
    std::optional<bool> from_top_document;
};

// An answer given before, for an origin.
struct RememberedPermission {
    Url origin;
    bool allowed = false;
};

struct WebViewHooks {
    // Top-level navigations only. true lets it proceed.
    std::function<bool(const Url &)> navigation;
    std::function<NewWindowAnswer(Url, NewWindowFeatures)> new_window;
    std::function<void(PageLoad, const Url &)> page_load;
    std::function<DownloadDecision(DownloadEvent, const DownloadRequest &, const std::string &path)> download;
    // A top-level load of this address failed before any of its page showed
    // (no network, no server, a broken connection), not one the policy or the
    // user stopped. true: the program shows something of its own instead of
    // the engine's error page.
    std::function<bool(const Url &)> load_failed;
    // The process that ran the view's page ended unexpectedly: the view shows
    // no live page until it loads another. `shown` is the address it showed.
    std::function<void(const std::optional<Url> &shown)> page_crashed;
    // Returns at once; `answer` (true: allowed) may come later, on the UI
    // thread, once. Never called or dropped unanswered, the request is refused.
    std::function<void(PermissionRequest, std::function<void(bool)> answer)> permission;
    // The answers kept for notifications, so that pages know them from the
    // start; asked each time the engine starts a page process.
    std::function<std::vector<RememberedPermission>()> remembered_notifications;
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

class NativeWindow;

// A short message in a bar over the window's page, with buttons, that leaves
// the page usable: it closes with its own close button, or when a button has
// run, or when the next notice takes its place.
struct NoticeAction {
    std::string label;         // UTF-8, shown as it is
    std::function<void()> run; // on the UI thread, once the bar has closed
};
struct Notice {
    std::string text; // UTF-8, plain text
    std::vector<NoticeAction> actions;
};

// What every call on a window or web view that no longer exists answers.
inline std::unexpected<Error> window_gone() {
    return fail("the window is closed");
}

// What the program hears from a window; Prevent keeps it open.
using WindowEventHook = std::function<CloseDecision(NativeWindow &, WindowEvent)>;

// The native window alone, without any web engine: size, place, screens,
// theme, title bar, states and events. Used on the UI thread only; other
// threads reach it through App::post.
//
// The public calls are the same on every platform: they check here, once,
// that the window still exists and that the arguments make sense, then ask
// the backend through the protected `native_` calls.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual std::string label() const = 0;
    // false once the native window is gone: every call then fails.
    virtual bool alive() const = 0;

    Result<PhysicalSize> outer_size();
    Result<PhysicalSize> inner_size();
    Result<PhysicalPosition> outer_position();
    Result<std::optional<Screen>> current_screen();
    Result<std::vector<Screen>> screens();
    Result<double> scale_factor();
    // At least 1 x 1 logical pixel.
    Result<void> set_size(LogicalSize size);
    Result<void> set_position(PhysicalPosition position);
    Result<void> center();
    // The desktop's theme: it answers for a closed window too.
    Result<Theme> theme();
    Result<void> set_background(Rgba colour);
    // Title bar: Windows takes the colours; elsewhere the window manager is
    // asked for the dark or light decoration that matches the caption colour.
    Result<void> set_title_bar_colours(Rgba caption, Rgba text);
    Result<void> set_title(const std::string &title);
    Result<std::string> title();
    Result<bool> is_maximized();
    Result<void> set_maximized(bool maximized);
    Result<bool> is_fullscreen();
    Result<void> set_fullscreen(bool fullscreen);
    Result<bool> is_visible();
    Result<bool> is_decorated();
    Result<void> set_decorated(bool decorated);
    Result<void> bring_forward();
    // Asks the window to close as the user would (window events still run).
    Result<void> close();
    // Moves the window with the pointer, from the press that is still held.
    Result<void> start_dragging();
    Result<void> toggle_maximize();
    // A non-empty UTF-8 text; each action has a label and something to run.
    Result<void> show_notice(Notice notice);
    Result<void> on_window_event(WindowEventHook hook);

protected:
    // The backend reports its window's events here; the hook decides.
    CloseDecision dispatch_event(WindowEvent event);

    virtual Result<PhysicalSize> native_outer_size() = 0;
    virtual Result<PhysicalSize> native_inner_size() = 0;
    virtual Result<PhysicalPosition> native_outer_position() = 0;
    virtual Result<std::optional<Screen>> native_current_screen() = 0;
    virtual Result<std::vector<Screen>> native_screens() = 0;
    virtual Result<double> native_scale_factor() = 0;
    virtual Result<void> native_set_size(LogicalSize size) = 0;
    virtual Result<void> native_set_position(PhysicalPosition position) = 0;
    virtual Result<void> native_center() = 0;
    virtual Result<Theme> native_theme() = 0;
    virtual Result<void> native_set_background(Rgba colour) = 0;
    virtual Result<void> native_set_title_bar_colours(Rgba caption, Rgba text) = 0;
    virtual Result<void> native_set_title(const std::string &title) = 0;
    virtual Result<std::string> native_title() = 0;
    virtual Result<bool> native_is_maximized() = 0;
    virtual Result<void> native_set_maximized(bool maximized) = 0;
    virtual Result<bool> native_is_fullscreen() = 0;
    virtual Result<void> native_set_fullscreen(bool fullscreen) = 0;
    virtual Result<bool> native_is_visible() = 0;
    virtual Result<bool> native_is_decorated() = 0;
    virtual Result<void> native_set_decorated(bool decorated) = 0;
    virtual Result<void> native_bring_forward() = 0;
    virtual Result<void> native_close() = 0;
    virtual Result<void> native_start_dragging() = 0;
    virtual Result<void> native_toggle_maximize() = 0;
    virtual Result<void> native_show_notice(Notice notice) = 0;

private:
    // The backend's call, once the window is known to exist.
    template <class T, class... Params, class... Args>
    Result<T> checked(Result<T> (NativeWindow::*native)(Params...), Args &&...args) {
        if (!alive()) return window_gone();
        return (this->*native)(std::forward<Args>(args)...);
    }

    WindowEventHook event_hook_;
};

// The web view inside a window: scripts and its own background. Its hooks
// and top-level policy are given when the window is created
// (WindowSettings) and live as long as it does.
class WebView {
public:
    virtual ~WebView() = default;
    virtual bool alive() const = 0;

    // Runs a script in the page without waiting for its result; fails while
    // no page can run it (its process ended).
    Result<void> evaluate(const std::string &script);
    // Loads this address as a top-level document, under the same policy as
    // any other.
    Result<void> load(const Url &address);
    Result<void> set_background(Rgba colour);
    // The address of the document the view shows now (the last committed
    // top-level load), whatever is loading meanwhile; fails before the first.
    Result<Url> document_url();

protected:
    virtual Result<void> native_evaluate(const std::string &script) = 0;
    virtual Result<void> native_load(const Url &address) = 0;
    virtual Result<Url> native_document_url() = 0;
    virtual Result<void> native_set_background(Rgba colour) = 0;
};

// One window of the program with its web view.
class Window : public NativeWindow {
public:
    virtual WebView &web_view() = 0;

    // The web view's, reached from the window.
    Result<void> evaluate(const std::string &script) { return web_view().evaluate(script); }
    Result<void> set_webview_background(Rgba colour) { return web_view().set_background(colour); }
};

} // namespace bramolet::platform
