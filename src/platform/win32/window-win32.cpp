// The Win32 window: sizes in the system's physical pixels, logical ones
// through the window's DPI, and its events handed to the window-event hook.

#include "platform/win32/window-win32.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/app-win32.hpp"
#include "platform/win32/webview-win32.hpp"

#include <dwmapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace bramolet::platform::win32 {

namespace {

// Holds no WS_VISIBLE, so create() makes the window hidden and show() decides when it appears.
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;

// The notice bar's controls carry these numbers: the close button, then
// one per action.
constexpr int notice_close_id = 0x4E00;
// Action i gets 0x4E01 + i, so WM_COMMAND finds its index by subtracting this number. The close
// button sits just below, which makes all the bar's ids one unbroken range.
constexpr int notice_action_id = 0x4E01;
// Logical pixels, scaled in lay_out(). At a scale of 1.5 the bar is 54 physical pixels and each
// margin 9, which leaves controls 36 high.
constexpr double notice_height = 36, notice_button_width = 140, notice_close_width = 32, notice_margin = 6;
// The DPI at which a logical pixel is a physical one.
constexpr UINT standard_dpi = 96;
// The bits that full screen and native_set_decorated() take off and put back. They are those of
// window_style, so a window given its frame back looks as it was made.
constexpr DWORD frame_styles = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Null stands for the system's own function. Atomic, so that it can be replaced while another
// thread reads it.
std::atomic<WindowAttributeCall> attribute_call{nullptr};

// The pointer is loaded once, so the null test and the call see the same value even if it is
// replaced in between.
HRESULT set_attribute(HWND window, DWORD attribute, DWORD value) {
    const WindowAttributeCall call = attribute_call.load();
    return (call ? call : ::DwmSetWindowAttribute)(window, attribute, &value, sizeof value);
}

// A function of a newer system than the oldest the program starts on,
// looked up rather than imported.
template <class F> F newer_function(const wchar_t *library, const char *name) {
    // The module is not freed here: callers keep the returned pointer in a static, and it must
    // stay valid as long as the program runs.
    const HMODULE module = ::GetModuleHandleW(library) ? ::GetModuleHandleW(library) : ::LoadLibraryW(library);
    // Null when either the library or the function is absent, so each caller tests the pointer and
    // has a fallback.
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name))) : nullptr;
}

// The window's own DPI (Windows 10 on), else the system's.
UINT dpi_of(HWND window) {
    using DpiForWindow = UINT(WINAPI *)(HWND);
    static const auto dpi_for_window = newer_function<DpiForWindow>(L"user32.dll", "GetDpiForWindow");
    // create() asks with a null window, before it has one, and so gets the system's DPI from the
    // code below.
    if (dpi_for_window && window) {
        if (const UINT dpi = dpi_for_window(window)) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    // GetDeviceCaps may have given nothing; 96 then makes the scale 1, and no caller divides or
    // multiplies by zero.
    return dpi > 0 ? static_cast<UINT>(dpi) : standard_dpi;
}

// Each screen has its own scale (per-monitor DPI, Windows 8.1 on); `fallback`
// where the system cannot say.
double scale_of_monitor(HMONITOR monitor, double fallback) {
    using DpiForMonitor = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto dpi_for_monitor = newer_function<DpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (!dpi_for_monitor || dpi_for_monitor(monitor, /*MDT_EFFECTIVE_DPI*/ 0, &x, &y) != S_OK || x == 0)
        return fallback;
    // 96 gives 1, 144 gives 1.5. The horizontal value alone is used.
    return x / double(standard_dpi);
}

// The place and size are those of the work area, without the taskbar, in physical pixels. `scale`
// serves only as the fallback for a monitor whose own DPI cannot be read.
Screen screen_of(HMONITOR monitor, double scale) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    const RECT &area = info.rcWork;
    return Screen{
        {area.left, area.top}, {area.right - area.left, area.bottom - area.top}, scale_of_monitor(monitor, scale)};
}

// Rounds to the nearest pixel instead of cutting off: 6 logical pixels at 1.25 are 7.5, which
// gives 8.
int physical(double logical, double scale) {
    return static_cast<int>(std::lround(logical * scale));
}

} // namespace

// Red goes in the lowest byte: r 0x11, g 0x22, b 0x33 give 0x00332211. Each byte is widened to a
// DWORD before its shift, and the top byte stays zero as the attribute's format wants.
DWORD colour_value(Rgba colour) {
    return DWORD{colour.r} | DWORD{colour.g} << 8 | DWORD{colour.b} << 16;
}

void set_window_attribute_call(WindowAttributeCall call) {
    attribute_call.store(call);
}

// Reads the user's registry value, where 0 means dark and anything else light. A missing value, or
// one that is not a DWORD, is a failure and not a default theme, so the caller chooses what to
// assume.
Result<Theme> system_theme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) return fail("the system does not say which theme applications use");
    return light == 0 ? Theme::Dark : Theme::Light;
}

// Only stores its arguments; the system's window and the view exist after create().
Win32Window::Win32Window(CoreWin32 &core, WindowSettings settings) : core_(core), settings_(std::move(settings)) {}

// Call it only after create() has succeeded, which is what sets view_.
WebView &Win32Window::web_view() {
    return *view_;
}

// The view closes first, while its parent window still exists. The user data is then cleared, so
// the messages DestroyWindow sends go to DefWindowProcW and not into an object half destroyed. A
// window already gone through WM_NCDESTROY has a null window_ and skips that step.
Win32Window::~Win32Window() {
    if (view_) view_->close();
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    // The brush belongs to this object, not to the window, and goes last, once nothing can paint
    // with it.
    if (background_) ::DeleteObject(background_);
}

Result<void> Win32Window::create() {
    // No window exists yet to ask, so the system's scale is a first guess: 800 by 600 logical
    // pixels at 144 DPI start as a client area of 1200 by 900.
    const double factor = dpi_of(nullptr) / double(standard_dpi);
    RECT frame{0, 0, physical(settings_.inner_size.width, factor), physical(settings_.inner_size.height, factor)};
    ::AdjustWindowRectEx(&frame, window_style, FALSE, 0);
    const std::wstring title = wide_of_utf8(settings_.title);
    // `this` travels as the creation parameter, and procedure() stores it in the window's user
    // data. Messages already reach handle_message() before this call returns.
    const HWND made = ::CreateWindowExW(0, window_class_name, title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                        ::GetModuleHandleW(nullptr), this);
    if (!made) return fail(system_error_text("CreateWindowExW"));
    window_ = made;
    // Made on a screen of another scale than the system's: its size in that
    // screen's pixels.
    if (const double own = scale(); own != factor) {
        // Computed again from the logical size rather than by rescaling the first result, so
        // rounding does not add up.
        const SIZE outer =
            outer_of_inner(physical(settings_.inner_size.width, own), physical(settings_.inner_size.height, own));
        ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    (void)native_set_background(settings_.background);
    auto view = EdgeView::create(core_, *this);
    // On failure window_ stays set, and the destructor destroys the system's window.
    if (!view) return std::unexpected(view.error());
    view_ = std::move(*view);
    // The WM_SIZE messages received so far found no view to place, so it gets its first rectangle
    // here.
    lay_out();
    return {};
}

void Win32Window::show() {
    if (!window_) return;
    ::ShowWindow(window_, show_maximized_ ? SW_SHOWMAXIMIZED : SW_SHOW);
    // The request counts once: later calls use SW_SHOW, which keeps the state the window has by
    // then.
    show_maximized_ = false;
    ::UpdateWindow(window_);
    if (view_) {
        // The settings' address reaches the view here and not in create(), after the view has been
        // made visible.
        view_->set_visible(true);
        view_->start(settings_.url);
    }
}

LRESULT CALLBACK Win32Window::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The first message that carries the pointer given to CreateWindowExW; from here on the
    // window's user data leads to its object.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_GETMINMAXINFO comes before WM_NCCREATE: the system's answer then.
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    // CreateWindowExW has not returned yet when the first messages arrive, and the handlers need
    // window_, for example in scale(). After WM_NCDESTROY the user data is null, so a dead handle
    // is not put back.
    if (!self->window_) self->window_ = window;
    return self->handle_message(message, wparam, lparam);
}

// A case that returns has fully answered the message; one that breaks lets DefWindowProcW act as
// well. Cases that call out to the hook or the core hold the result of core_.find(this) until they
// end, because the window may be closed during the call.
LRESULT Win32Window::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
        // The limit is set on the outer frame while the setting speaks of the client area, hence
        // the conversion. It is computed at each request, so it follows the window from screen to
        // screen.
        const double factor = scale();
        const SIZE least = outer_of_inner(physical(settings_.min_inner_size.width, factor),
                                          physical(settings_.min_inner_size.height, factor));
        limits->ptMinTrackSize = {least.cx, least.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a screen of another scale: the system's rectangle keeps
        // the window the same size to the eye, in that screen's pixels.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Minimizing reports an empty client area; laying out then would shrink the view to
        // nothing. Restoring sends another WM_SIZE.
        if (wparam != SIZE_MINIMIZED) lay_out();
        [[fallthrough]];
    case WM_MOVE:
        // A minimized window stands nowhere worth returning to.
        if (!::IsIconic(window_)) core_.window_changed(*this);
        break;
    case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(window_, &client);
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
        // Nonzero tells the system that the background is done, so it does not erase again.
        return 1;
    }
    // Each path returns 0 without reaching DefWindowProcW, which would destroy the window even
    // after the hook answered Prevent.
    case WM_CLOSE: {
        auto keep = core_.find(this);
        if (dispatch_event(WindowEvent::CloseRequested) == CloseDecision::Prevent) return 0;
        if (!window_) return 0; // the hook closed it itself
        // Told before DestroyWindow, while the window's size and place can still be asked.
        core_.window_closing(*this);
        ::DestroyWindow(window_);
        return 0;
    }
    case WM_QUERYENDSESSION:
        // The session may end: never ask the page, whose answer it would
        // not wait for.
        return TRUE;
    case WM_ENDSESSION:
        // It ends: once this returns the process may be gone, so the
        // windows' state is written before.
        if (wparam) {
            // wparam is zero when the session's end was called off; nothing is done then.
            auto keep = core_.find(this);
            core_.session_ended_now();
        }
        return 0;
    case WM_SETTINGCHANGE:
        // The light or dark choice of applications changed.
        if (lparam && std::wstring_view(reinterpret_cast<const wchar_t *>(lparam)) == L"ImmersiveColorSet") {
            auto keep = core_.find(this);
            (void)dispatch_event(WindowEvent::ThemeChanged);
        }
        break;
    case WM_COMMAND: {
        // The low word names the control and the high word what happened to it. With two actions
        // the accepted ids are 0x4E00 to 0x4E02; anything else goes to the default procedure.
        const int id = LOWORD(wparam);
        if (HIWORD(wparam) != BN_CLICKED || id < notice_close_id ||
            id >= notice_action_id + static_cast<int>(notice_actions_.size()))
            break;
        // The bar closes first; the action runs once it is gone, as on
        // every platform, and may show the next notice.
        std::function<void()> run = id == notice_close_id ? nullptr : notice_actions_[id - notice_action_id].run;
        // `run` was copied out beforehand because this empties notice_actions_. It also destroys
        // the very button that sent the message.
        close_notice();
        if (run) core_.post(std::move(run));
        return 0;
    }
    case WM_DESTROY:
        // The engine lets go of the window while it still exists.
        if (view_) view_->close();
        break;
    // The last message a window gets. The link to this object is cut and window_ set to null
    // before the core is told, so alive() is already false inside window_destroyed(). It returns
    // directly, as there is no longer a handle to give DefWindowProcW.
    case WM_NCDESTROY: {
        auto keep = core_.find(this);
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        core_.window_destroyed(*this);
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

// Asked anew at each call, since moving to another screen changes it: 120 DPI gives 1.25.
double Win32Window::scale() const {
    return dpi_of(window_) / double(standard_dpi);
}

// Reads the styles from the window itself and not from window_style, because full screen and
// native_set_decorated() change them.
SIZE Win32Window::outer_of_inner(int width, int height) const {
    RECT frame{0, 0, width, height};
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    const auto extended = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    // The frame is as thick as the window's own screen makes it.
    using AdjustForDpi = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = newer_function<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (!adjust_for_dpi || !adjust_for_dpi(&frame, style, FALSE, extended, dpi_of(window_)))
        ::AdjustWindowRectEx(&frame, style, FALSE, extended);
    // The system grows the rectangle outwards from 0,0: with side borders of 8, a width of 800
    // becomes -8 to 808, thus 816.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Nothing is returned both when the window is not minimized and when its placement cannot be read;
// callers then fall back on the live window.
std::optional<WINDOWPLACEMENT> Win32Window::placement_while_minimized() const {
    if (!::IsIconic(window_)) return std::nullopt;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(window_, &placement)) return std::nullopt;
    // The normal place is in work-area coordinates: back to the screen's.
    RECT &normal = placement.rcNormalPosition;
    // The shift is the gap between work area and monitor. With a taskbar 60 pixels wide on the
    // left, a stored left of 100 becomes 160; with one at the bottom the shift is zero.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(::MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &info))
        ::OffsetRect(&normal, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    return placement;
}

Result<RECT> Win32Window::frame_rect() const {
    // A minimized window stands at -32000: its place is the one it returns to.
    if (const auto placement = placement_while_minimized()) return placement->rcNormalPosition;
    RECT frame;
    if (!::GetWindowRect(window_, &frame)) return fail(system_error_text("GetWindowRect"));
    return frame;
}

Result<PhysicalSize> Win32Window::native_outer_size() {
    const auto frame = frame_rect();
    if (!frame) return std::unexpected(frame.error());
    return PhysicalSize{frame->right - frame->left, frame->bottom - frame->top};
}

Result<PhysicalSize> Win32Window::native_inner_size() {
    if (const auto placement = placement_while_minimized()) {
        const RECT &normal = placement->rcNormalPosition;
        // An empty client area leaves the borders alone: a normal width of 816 less 16 gives 800.
        // The live client area of a minimized window would say nothing of the size it returns to.
        const SIZE border = outer_of_inner(0, 0);
        return PhysicalSize{normal.right - normal.left - border.cx, normal.bottom - normal.top - border.cy};
    }
    RECT client;
    if (!::GetClientRect(window_, &client)) return fail(system_error_text("GetClientRect"));
    return PhysicalSize{client.right - client.left, client.bottom - client.top};
}

Result<PhysicalPosition> Win32Window::native_outer_position() {
    const auto frame = frame_rect();
    if (!frame) return std::unexpected(frame.error());
    return PhysicalPosition{frame->left, frame->top};
}

Result<std::optional<Screen>> Win32Window::native_current_screen() {
    const HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    // Having no monitor is a successful answer with an empty value, not an error.
    if (!monitor) return std::optional<Screen>{};
    return std::optional<Screen>{screen_of(monitor, scale())};
}

// The callback is a plain function pointer and cannot capture, so the list and the fallback scale
// travel through its LPARAM. The enumeration ends before the call returns, which lets `found` live
// on the stack.
Result<std::vector<Screen>> Win32Window::native_screens() {
    struct Found {
        std::vector<Screen> screens;
        double scale;
    } found{{}, scale()};
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            auto *found = reinterpret_cast<Found *>(data);
            found->screens.push_back(screen_of(monitor, found->scale));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.screens;
}

Result<double> Win32Window::native_scale_factor() {
    return scale();
}

// `size` is the client area in logical pixels: it is scaled first, and the frame, already
// physical, is added after.
Result<void> Win32Window::native_set_size(LogicalSize size) {
    const double factor = scale();
    const SIZE outer = outer_of_inner(physical(size.width, factor), physical(size.height, factor));
    if (!::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        return fail(system_error_text("SetWindowPos"));
    return {};
}

// Places the outer frame's top left corner in physical pixels, the same point
// native_outer_position() reports, so nothing is scaled.
Result<void> Win32Window::native_set_position(PhysicalPosition position) {
    if (!::SetWindowPos(window_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return fail(system_error_text("SetWindowPos"));
    return {};
}

Result<void> Win32Window::native_center() {
    const HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return fail("no screen");
    const Screen screen = screen_of(monitor, scale());
    RECT frame;
    if (!::GetWindowRect(window_, &frame)) return fail(system_error_text("GetWindowRect"));
    // Half of the free space is added to the work area's own origin, which is not zero on a second
    // screen: an area from 1920, 1920 wide, puts a window of 800 at 1920 + 560 = 2480.
    const int x = screen.work_area_position.x + (screen.work_area_size.width - (frame.right - frame.left)) / 2;
    const int y = screen.work_area_position.y + (screen.work_area_size.height - (frame.bottom - frame.top)) / 2;
    return native_set_position({x, y});
}

Result<Theme> Win32Window::native_theme() {
    return system_theme();
}

Result<void> Win32Window::native_set_background(Rgba colour) {
    // The new brush is made before the old one is deleted, so a failure leaves the present colour
    // usable. Invalidating with erasure then brings WM_ERASEBKGND, which paints with the new one.
    const HBRUSH brush = ::CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
    if (!brush) return fail(system_error_text("CreateSolidBrush"));
    if (background_) ::DeleteObject(background_);
    background_ = brush;
    ::InvalidateRect(window_, nullptr, TRUE);
    return {};
}

Result<void> Win32Window::native_set_title_bar_colours(Rgba caption, Rgba text) {
    // Both colours are sent before either answer is looked at, so a failure may still leave one of
    // them applied.
    const HRESULT first = set_attribute(window_, caption_colour_attribute, colour_value(caption));
    const HRESULT second = set_attribute(window_, text_colour_attribute, colour_value(text));
    if (FAILED(first) || FAILED(second)) return fail("the window manager keeps its own title bar colours");
    return {};
}

Result<void> Win32Window::native_set_title(const std::string &title) {
    if (!::SetWindowTextW(window_, wide_of_utf8(title).c_str())) return fail(system_error_text("SetWindowTextW"));
    return {};
}

Result<std::string> Win32Window::native_title() {
    const int length = ::GetWindowTextLengthW(window_);
    // One more character for the terminating null, which GetWindowTextW writes but does not count:
    // a title of 5 letters needs 6 places and is cut back to 5.
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window_, title.data(), length + 1);
    title.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return utf8_of_wide(title);
}

Result<bool> Win32Window::native_is_maximized() {
    // A hidden window answers with what was asked for its next show().
    if (!::IsWindowVisible(window_)) return show_maximized_;
    // Minimized from maximized, it comes back maximized.
    if (const auto placement = placement_while_minimized()) return (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
    return ::IsZoomed(window_) != FALSE;
}

// ShowWindow would make a hidden window appear, so the wish is kept in show_maximized_ until
// show().
Result<void> Win32Window::native_set_maximized(bool maximized) {
    if (!::IsWindowVisible(window_)) {
        show_maximized_ = maximized;
        return {};
    }
    ::ShowWindow(window_, maximized ? SW_MAXIMIZE : SW_RESTORE);
    return {};
}

// fullscreen_ is both the flag and the saved state, so the two cannot disagree.
Result<bool> Win32Window::native_is_fullscreen() {
    return fullscreen_.has_value();
}

Result<void> Win32Window::native_set_fullscreen(bool fullscreen) {
    // Entering twice would save the full-screen style and place over the ones to return to.
    if (fullscreen == fullscreen_.has_value()) return {};
    if (fullscreen) {
        // Everything that can fail is asked before the style is touched, so an error leaves the
        // window as it was.
        FullScreen before{::GetWindowLongPtrW(window_, GWL_STYLE), {}};
        before.placement.length = sizeof before.placement;
        if (!::GetWindowPlacement(window_, &before.placement)) return fail(system_error_text("GetWindowPlacement"));
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info)) return fail("no screen");
        ::SetWindowLongPtrW(window_, GWL_STYLE, before.style & ~LONG_PTR{frame_styles});
        // The whole monitor, taskbar included, unlike the work area used for centering.
        // SWP_FRAMECHANGED is needed because a changed style alone does not make the system
        // recompute the frame.
        const RECT &all = info.rcMonitor;
        ::SetWindowPos(window_, HWND_TOP, all.left, all.top, all.right - all.left, all.bottom - all.top,
                       SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        fullscreen_ = before;
        return {};
    }
    ::SetWindowLongPtrW(window_, GWL_STYLE, fullscreen_->style);
    ::SetWindowPlacement(window_, &fullscreen_->placement);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    // Emptied last, as the calls above read the style and placement from it.
    fullscreen_.reset();
    return {};
}

Result<bool> Win32Window::native_is_visible() {
    return ::IsWindowVisible(window_) != FALSE;
}

Result<bool> Win32Window::native_is_decorated() {
    // In full screen the live style has no frame, so the answer comes from the style that will
    // return.
    const LONG_PTR style = fullscreen_ ? fullscreen_->style : ::GetWindowLongPtrW(window_, GWL_STYLE);
    // WS_CAPTION is made of two bits, one of them WS_BORDER; the comparison asks for both, so a
    // mere border does not count as decorated.
    return (style & WS_CAPTION) == WS_CAPTION;
}

Result<void> Win32Window::native_set_decorated(bool decorated) {
    // The mask is widened to LONG_PTR before it is inverted; inverted as a DWORD it would also
    // clear the upper half on 64-bit systems.
    const auto with = [decorated](LONG_PTR style) {
        return decorated ? style | LONG_PTR{frame_styles} : style & ~LONG_PTR{frame_styles};
    };
    // A full-screen window takes its frame back when it leaves that state.
    if (fullscreen_) {
        fullscreen_->style = with(fullscreen_->style);
        return {};
    }
    const LONG_PTR now = ::GetWindowLongPtrW(window_, GWL_STYLE);
    if (with(now) == now) return {};
    ::SetWindowLongPtrW(window_, GWL_STYLE, with(now));
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

// A window visible and not minimized is left as it is, since SW_RESTORE would undo its maximized
// state. The system may refuse to give up the foreground, and success is returned all the same.
Result<void> Win32Window::native_bring_forward() {
    if (::IsIconic(window_))
        ::ShowWindow(window_, SW_RESTORE);
    else if (!::IsWindowVisible(window_))
        ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    return {};
}

// Goes through the same WM_CLOSE case as the close button, so the hook can prevent it; success
// means only that the request was handled. The message is sent, not posted: the window may be gone
// on return, and no member is read afterwards.
Result<void> Win32Window::native_close() {
    ::SendMessageW(window_, WM_CLOSE, 0, 0);
    return {};
}

// Pretends a press on the title bar, so the system moves the window itself. The capture is
// released first because the view may hold the mouse, and the call lasts until the move ends.
Result<void> Win32Window::native_start_dragging() {
    // Only while the button that pressed is still down.
    if (!(::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return {};
    ::ReleaseCapture();
    ::SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return {};
}

Result<void> Win32Window::native_toggle_maximize() {
    ::ShowWindow(window_, ::IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE);
    return {};
}

// Replaces the notice shown, if there is one. The controls are made in a fixed order, text,
// actions, close button, which lay_out() relies on to tell them apart.
Result<void> Win32Window::native_show_notice(Notice notice) {
    close_notice();
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Controls start with no size, and lay_out() places them. For a child window the menu
    // parameter carries its id, which comes back in WM_COMMAND.
    const auto control = [&](const wchar_t *kind, const std::string &text, DWORD style, int id) {
        const HWND made =
            ::CreateWindowExW(0, kind, wide_of_utf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (made) {
            ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
            notice_controls_.push_back(made);
        }
        return made;
    };
    // The page's text as it is: no prefix character turns into a shortcut.
    if (!control(L"STATIC", notice.text, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 0)) {
        close_notice();
        return fail(system_error_text("CreateWindowExW"));
    }
    for (std::size_t i = 0; i < notice.actions.size(); ++i)
        (void)control(L"BUTTON", notice.actions[i].label, BS_PUSHBUTTON, notice_action_id + static_cast<int>(i));
    (void)control(L"BUTTON", "\u00d7", BS_PUSHBUTTON, notice_close_id);
    // Moved only after the loop has read the labels. The order is kept, so index i still matches
    // the id of button i.
    notice_actions_ = std::move(notice.actions);
    lay_out();
    return {};
}

// Does no harm without a notice. The final layout gives the bar's height back to the view, except
// when the window is already gone.
void Win32Window::close_notice() {
    for (const HWND control : notice_controls_)
        ::DestroyWindow(control);
    notice_controls_.clear();
    notice_actions_.clear();
    if (window_) lay_out();
}

void Win32Window::lay_out() {
    RECT client;
    ::GetClientRect(window_, &client);
    const double factor = scale();
    // Without controls the bar has no height and the view takes the whole client area.
    const int bar = notice_controls_.empty() ? 0 : physical(notice_height, factor);
    if (bar > 0) {
        const int margin = physical(notice_margin, factor), height = bar - 2 * margin;
        // For a client width of 800 at scale 1 with one action: the close button spans 762 to 794,
        // the action 616 to 756, and the text gets 12 to 610.
        int right = client.right - margin;
        // From the right: the close button, then the actions in reverse.
        for (auto control = notice_controls_.rbegin(); control != notice_controls_.rend() - 1; ++control) {
            // The close button was made last and so comes first in reverse. The loop stops short
            // of the front control, the text, which takes the space left over.
            const bool closing = control == notice_controls_.rbegin();
            const int width = physical(closing ? notice_close_width : notice_button_width, factor);
            ::MoveWindow(*control, right - width, margin, width, height, TRUE);
            right -= width + margin;
        }
        const int left = physical(12, factor);
        ::MoveWindow(notice_controls_.front(), left, margin, std::max(0, right - left), height, TRUE);
    }
    RECT below = client;
    // Keeps the rectangle from turning inside out: in a client area 20 high, a bar of 36 gives a
    // top of 20 and a view of no height.
    below.top = std::min<LONG>(client.bottom, bar);
    if (view_) view_->fit(below);
}

// Null both for a window of another kind and for one whose system window has been destroyed.
HWND window_handle(Window &window) {
    auto *native = dynamic_cast<Win32Window *>(&window);
    return native && native->alive() ? native->handle() : nullptr;
}

} // namespace bramolet::platform::win32
