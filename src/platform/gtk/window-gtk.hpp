#pragma once
// The GTK backend's native window: a GtkWindow holding one web view
// (webview-gtk.hpp).

#include "platform/app.hpp"
#include "platform/gtk/gobject.hpp"
#include "platform/gtk/webview-gtk.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace bramolet::platform::gtk {

class CoreGtk;

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
public:
    GtkWindowImpl(CoreGtk &core, WindowSettings settings, GtkWidget *window, WebKitWebView *view);
    ~GtkWindowImpl() override;

    std::string label() const override { return settings_.label; }
    bool alive() const override { return window_ != nullptr; }
    WebView &web_view() override { return view_; }

    GtkWindow *gtk_window() const { return GTK_WINDOW(window_); }
    WebKitWebView *webkit_view() const { return view_.get(); }
    const WindowSettings &settings() const { return settings_; }

    // Backend plumbing.
    void connect_signals();
    GtkWebViewImpl &gtk_web_view() { return view_; }
    void theme_changed();
    void forget_widgets(); // the GtkWindow is being destroyed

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
    CoreGtk &core_;
    WindowSettings settings_;
    GtkWidget *window_;
    GtkWebViewImpl view_;
    GRef<GtkCssProvider> css_;
    std::optional<PhysicalSize> requested_; // a resize asked for and not yet applied
    // The components hear of a move or a resize once the window has held
    // still a moment: the window manager sends passing geometries on the way
    // to a maximized state, some before it says that the state changed.
    guint settle_source_ = 0;
    static gboolean on_settled(gpointer data);
    bool maximized_ = false;
    bool fullscreen_ = false;
    // Mapped by the window system: with a window manager, framed and placed.
    bool placed_ = false;
    bool centre_when_placed_ = false; // a centring asked before the frame was known
    void placed();
    // The last press on the web view: a drag needs the real event's data.
    struct Press {
        bool held = false;
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
    } press_;

    friend class CoreGtk;
    static gboolean on_delete(GtkWidget *, GdkEvent *, gpointer self);
    static void on_destroy(GtkWidget *, gpointer self);
    static gboolean on_state(GtkWidget *, GdkEventWindowState *, gpointer self);
    static gboolean on_press(GtkWidget *, GdkEventButton *, gpointer self);
    static gboolean on_release(GtkWidget *, GdkEventButton *, gpointer self);
};

// The style rule that paints the window's own background with `colour`,
// the same whatever the locale.
[[nodiscard]] std::string background_css(Rgba colour);

// The GtkWindow behind a window of this backend, or null.
GtkWindow *gtk_window_of(Window &window);

} // namespace bramolet::platform::gtk
