#pragma once
// The Win32 backend's window: a top-level window of the system, its title
// bar, size, place, states and events, and the engine's view in its client
// area.

#include "platform/app.hpp"
#include "platform/win32/win32.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::platform::win32 {

class CoreWin32;

// The class of the program's windows.
inline constexpr const wchar_t *window_class_name = L"Bramolet.Fenetre";

// The title bar's colours go to the desktop window manager as attributes 35
// (caption) and 36 (caption text), each a 4-byte 0x00BBGGRR value. Windows
// before 11 do not know them and keep their own title bar.
inline constexpr DWORD caption_colour_attribute = 35;
inline constexpr DWORD text_colour_attribute = 36;
[[nodiscard]] DWORD colour_value(Rgba colour);

// The call that hands a window attribute to the window manager: the system's
// DwmSetWindowAttribute unless a test put another in its place (null: the
// system's again).
using WindowAttributeCall = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
void set_window_attribute_call(WindowAttributeCall call);

// The theme the user chose for applications, as the system keeps it.
[[nodiscard]] Result<Theme> system_theme();

class EdgeView;

class Win32Window final : public Window {
public:
    Win32Window(CoreWin32 &core, WindowSettings settings);
    ~Win32Window() override;
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the system's window, hidden; show() shows it.
    Result<void> create();
    void show();

    std::string label() const override { return settings_.label; }
    bool alive() const override { return window_ != nullptr; }
    WebView &web_view() override;
    EdgeView *edge_view() const { return view_.get(); }
    // The notice bar across the top of the client area and the view below it.
    void lay_out();

    HWND handle() const { return window_; }
    const WindowSettings &settings() const { return settings_; }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    Result<PhysicalSize> native_outer_size() override;
    Result<PhysicalSize> native_inner_size() override;
    Result<PhysicalPosition> native_outer_position() override;
    Result<std::optional<Screen>> native_current_screen() override;
    Result<std::vector<Screen>> native_screens() override;
    Result<double> native_scale_factor() override;
    Result<void> native_set_size(LogicalSize size) override;
    Result<void> native_set_position(PhysicalPosition position) override;
    Result<void> native_center() override;
    Result<Theme> native_theme() override;
    Result<void> native_set_background(Rgba colour) override;
    Result<void> native_set_title_bar_colours(Rgba caption, Rgba text) override;
    Result<void> native_set_title(const std::string &title) override;
    Result<std::string> native_title() override;
    Result<bool> native_is_maximized() override;
    Result<void> native_set_maximized(bool maximized) override;
    Result<bool> native_is_fullscreen() override;
    Result<void> native_set_fullscreen(bool fullscreen) override;
    Result<bool> native_is_visible() override;
    Result<bool> native_is_decorated() override;
    Result<void> native_set_decorated(bool decorated) override;
    Result<void> native_bring_forward() override;
    Result<void> native_close() override;
    Result<void> native_start_dragging() override;
    Result<void> native_toggle_maximize() override;
    Result<void> native_show_notice(Notice notice) override;

private:
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void close_notice();
    double scale() const;
    // While minimized, the placement it returns to (in screen coordinates).
    std::optional<WINDOWPLACEMENT> placement_while_minimized() const;
    // The frame's rectangle, or the one it returns to while minimized.
    Result<RECT> frame_rect() const;
    // The outer size of a window whose client area is `inner` physical pixels.
    SIZE outer_of_inner(int width, int height) const;

    CoreWin32 &core_;
    WindowSettings settings_;
    std::unique_ptr<EdgeView> view_;
    HWND window_ = nullptr;
    HBRUSH background_ = nullptr;
    // Asked while the window is still hidden: it shows maximized.
    bool show_maximized_ = false;
    struct FullScreen {
        LONG_PTR style;
        WINDOWPLACEMENT placement;
    };
    std::optional<FullScreen> fullscreen_;
    // The notice shown: its controls (the text, a button per action, the
    // close button) and what its buttons run.
    std::vector<HWND> notice_controls_;
    std::vector<NoticeAction> notice_actions_;
};

// The system's window behind one of this backend's windows, or null.
HWND window_handle(Window &window);

} // namespace bramolet::platform::win32
