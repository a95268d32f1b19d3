/*
 * Implements Window over a GtkWindow and its web view. Calls from the program go down through the
 * overrides, while GTK and WebKit signals come back through static handlers that receive the
 * object as their last argument. The object can outlive its widgets: a null window_ means they are
 * gone, which alive() reports. Other backend code reads the hooks and the navigation policy
 * through settings(), as downloads-gtk.cpp does.
 */
#pragma once
// The GTK backend's window: a GtkWindow holding one WebKitWebView.

#include "platform/app.hpp"
#include "platform/gtk/gobject.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace bramolet::platform::gtk {

class CoreGtk;

// shared_from_this() works only once a shared_ptr owns the object, so not in the constructor.
class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
public:
    GtkWindowImpl(CoreGtk &core, WindowSettings settings, GtkWidget *window, WebKitWebView *view);
    ~GtkWindowImpl() override;

    std::string label() const override { return settings_.label; }
    Result<void> evaluate(const std::string &script) override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Result<PhysicalPosition> outer_position() override;
    Result<std::optional<Screen>> current_screen() override;
    Result<std::vector<Screen>> screens() override;
    Result<void> set_size(LogicalSize size) override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<void> center() override;
    Result<Theme> theme() override;
    Result<void> set_background(Rgba colour) override;
    Result<void> set_webview_background(Rgba colour) override;
    Result<void> set_title_bar_colours(Rgba caption, Rgba text) override;
    Result<void> set_title(const std::string &title) override;
    Result<std::string> title() override;
    Result<bool> is_maximized() override;
    Result<void> set_maximized(bool maximized) override;
    Result<bool> is_fullscreen() override;
    Result<void> set_fullscreen(bool fullscreen) override;
    Result<bool> is_visible() override;
    Result<bool> is_decorated() override;
    Result<void> set_decorated(bool decorated) override;
    Result<void> bring_forward() override;
    Result<void> close() override;
    Result<void> on_window_event(std::function<CloseDecision(Window &, WindowEvent)> hook) override;

    // The cast passes null through, so this is null once alive() is false.
    GtkWindow *gtk_window() const { return GTK_WINDOW(window_); }
    WebKitWebView *web_view() const { return view_; }
    // A reference into this object: code that runs later should keep the label and look the window
    // up again, as the downloads do.
    const WindowSettings &settings() const { return settings_; }
    bool alive() const { return window_ != nullptr; }

    // Backend plumbing.
    void connect_signals();
    void theme_changed();
    void start_dragging();
    void toggle_maximize();
    void tag_bridge_world();
    void forget_widgets(); // the GtkWindow is being destroyed

private:
    CoreGtk &core_;
    WindowSettings settings_;
    GtkWidget *window_;
    WebKitWebView *view_;
    GtkCssProvider *css_ = nullptr;
    // Empty until a hook is set; calling an empty std::function throws.
    std::function<CloseDecision(Window &, WindowEvent)> event_hook_;
    // GTK resizes asynchronously: a size read right after the request can still be the old one.
    std::optional<PhysicalSize> requested_; // a resize asked for and not yet applied
    bool maximized_ = false;
    bool fullscreen_ = false;
    // The last press on the web view: a drag needs the real event's data.
    struct Press {
        // gtk_window_begin_move_drag wants the press's button, root coordinates and timestamp,
        // which are gone once the handler returns.
        bool held = false;
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
    } press_;

    friend class CoreGtk;
    // Returning TRUE keeps the window open; FALSE lets GTK's default handler destroy it.
    static gboolean on_delete(GtkWidget *, GdkEvent *, gpointer self);
    static void on_destroy(GtkWidget *, gpointer self);
    static gboolean on_state(GtkWidget *, GdkEventWindowState *, gpointer self);
    static gboolean on_press(GtkWidget *, GdkEventButton *, gpointer self);
    static gboolean on_release(GtkWidget *, GdkEventButton *, gpointer self);
    static gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *, WebKitPolicyDecisionType, gpointer self);
    static gboolean on_load_failed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *, gpointer self);
    static void on_load_changed(WebKitWebView *, WebKitLoadEvent, gpointer self);
    // Returns the new view for WebKit to load into, or null to open none.
    static GtkWidget *on_create(WebKitWebView *, WebKitNavigationAction *, gpointer self);
};

// The GtkWindow behind a window of this backend, or null.
GtkWindow *gtk_window_of(Window &window);

// The content rules that keep every top-level document outside the policy
// from loading (WebKit content-blocker JSON). Frames are not concerned.
std::string content_rules_json(const TopLevelPolicy &policy);

} // namespace bramolet::platform::gtk
