/*
 * Drives one GTK top-level window: it answers requests for size, position, screen, theme and
 * state, and turns GTK signals into window events and calls on the core. The signal handlers keep
 * cached state (placed_, requested_, press_, maximized_, fullscreen_) that the native methods read
 * later. GTK works in logical pixels, so sizes and positions are multiplied by the scale factor on
 * the way out. A resize stays in requested_ until a configure-event confirms it, and the core
 * hears of it when the settle timer fires. A close that is not prevented passes on_delete, then
 * on_destroy, which nulls the widget pointers.
 */
#include "platform/gtk/window-gtk.hpp"

#include "platform/gtk/app-gtk.hpp"
#include "platform/gtk/notice-gtk.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace bramolet::platform::gtk {
namespace {
// How long a window holds still before its geometry counts as settled.
constexpr guint settle_ms = 250;
} // namespace

std::string background_css(Rgba c) {
    // GTK sets the user's locale at start, and a French one would write the
    // alpha as "1,000", which the CSS parser rejects: no printf here.
    char alpha[16];
    // Three fixed decimals: an alpha of 128 gives "0.502" and 255 gives "1.000". to_chars writes
    // no terminating zero, so the string below is built from the range up to written.ptr.
    const auto written = std::to_chars(alpha, alpha + sizeof alpha, c.a / 255.0, std::chars_format::fixed, 3);
    return "window { background-color: rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
           std::to_string(c.b) + "," + std::string(alpha, written.ptr) + "); }";
}

GtkWindowImpl::GtkWindowImpl(CoreGtk &core, WindowSettings settings, GtkWidget *window, WebKitWebView *view)
    : core_(core), settings_(std::move(settings)), window_(window), view_(core, *this, view) {}

// The timeout carries a bare pointer to this object, so a pending one must go before the object
// does.
GtkWindowImpl::~GtkWindowImpl() {
    if (settle_source_) g_source_remove(settle_source_);
}

gboolean GtkWindowImpl::on_settled(gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise a later
    // configure-event or the destructor would remove an id that no longer exists.
    self->settle_source_ = 0;
    // The core is told only if it still finds this window, and the result is held in keep until
    // window_changed returns.
    if (auto keep = self->core_.find(self)) self->core_.window_changed(*self);
    return G_SOURCE_REMOVE;
}

// After this alive() is false for the window and for its view. The timer id is exchanged for 0 so
// that the destructor does not remove the same source again.
void GtkWindowImpl::forget_widgets() {
    if (settle_source_) g_source_remove(std::exchange(settle_source_, 0));
    window_ = nullptr;
    view_.forget();
}

// Every handler gets a bare pointer to this object, so the object must outlive the widgets or at
// least their signals. The lambdas and the state and button handlers return FALSE, which lets GTK
// and WebKit go on handling the event.
void GtkWindowImpl::connect_signals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget *, GdkEvent *, gpointer self) {
                         auto *w = static_cast<GtkWindowImpl *>(self);
                         // Set before the call, since placed() returns at once while this is
                         // false.
                         w->placed_ = true;
                         w->placed();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "property-notify-event", G_CALLBACK(+[](GtkWidget *, GdkEventProperty *e, gpointer self) {
                         if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
                             static_cast<GtkWindowImpl *>(self)->placed();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget *, GdkEventConfigure *e, gpointer self) {
                         auto *w = static_cast<GtkWindowImpl *>(self);
                         // Only a configure-event with exactly the requested size ends the wait;
                         // passing geometries with another size leaves requested_ in force.
                         if (w->requested_ && w->requested_->width == e->width && w->requested_->height == e->height)
                             w->requested_.reset();
                         // Each event restarts the wait: with events at 0, 100 and 200 ms,
                         // on_settled runs once, at about 450 ms.
                         if (w->settle_source_) g_source_remove(w->settle_source_);
                         w->settle_source_ = g_timeout_add(settle_ms, &GtkWindowImpl::on_settled, w);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(on_release), this);
    view_.connect_signals();
}

gboolean GtkWindowImpl::on_delete(GtkWidget *, GdkEvent *, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    // Held to the end of the handler, because the close event and window_closing run code that may
    // drop other references to this window.
    auto keep = self->core_.find(self);
    // TRUE stops GTK's default handling and the window stays. FALSE lets GTK destroy it, which
    // leads to on_destroy.
    if (self->dispatch_event(WindowEvent::CloseRequested) == CloseDecision::Prevent) return TRUE;
    self->core_.window_closing(*self);
    return FALSE;
}

void GtkWindowImpl::on_destroy(GtkWidget *, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    auto keep = self->core_.find(self);
    // The pointers are cleared before the core is told, so whatever window_destroyed runs already
    // sees alive() as false.
    self->forget_widgets();
    self->core_.window_destroyed(*self);
}

// Both flags follow what the window system reports, not what was asked for. After a request they
// keep the old value until this event arrives.
gboolean GtkWindowImpl::on_state(GtkWidget *, GdkEventWindowState *event, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    self->maximized_ = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    self->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
}

gboolean GtkWindowImpl::on_press(GtkWidget *, GdkEventButton *event, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    self->press_ = {true, event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                    event->time};
    return FALSE;
}

gboolean GtkWindowImpl::on_release(GtkWidget *, GdkEventButton *, gpointer data) {
    static_cast<GtkWindowImpl *>(data)->press_.held = false;
    return FALSE;
}

Result<void> GtkWindowImpl::native_start_dragging() {
    // Without a button held down there is nothing to drag, and that counts as success.
    if (!press_.held) return {};
    // Once the window manager takes over the pointer, the release may not reach the web view.
    // Clearing the flag here keeps a second call from starting a drag with stale press data.
    press_.held = false;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press_.button), press_.x_root, press_.y_root,
                               press_.time);
    return {};
}

Result<void> GtkWindowImpl::native_toggle_maximize() {
    if (maximized_)
        gtk_window_unmaximize(GTK_WINDOW(window_));
    else
        gtk_window_maximize(GTK_WINDOW(window_));
    return {};
}

Result<double> GtkWindowImpl::native_scale_factor() {
    return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

// Never below 1, since callers divide by it.
static int scale_of(GtkWidget *w) {
    return std::max(1, gtk_widget_get_scale_factor(w));
}

// The window manager's frame around the window, in logical pixels: what it
// says once it has framed the window, none where no window manager runs,
// nullopt while one runs and has not said yet. GDK's own frame rectangle is
// only right once the window manager has placed the window.
static std::optional<GtkBorder> frame_border(GtkWidget *window) {
    GdkScreen *screen = gtk_widget_get_screen(window);
    const GdkAtom extents = gdk_atom_intern_static_string("_NET_FRAME_EXTENTS");
    // An empty border is a known answer of zero on all sides. Callers must keep it apart from
    // nullopt, which makes native_center try again later.
    if (!GDK_IS_X11_SCREEN(screen) || !gdk_x11_screen_supports_net_wm_hint(screen, extents)) return GtkBorder{};
    GdkWindow *gdk = gtk_widget_get_window(window);
    if (!gdk) return std::nullopt;
    GdkAtom type{};
    gint format = 0, length = 0;
    guchar *raw = nullptr;
    // The length asked for counts four 32-bit items, 16 bytes. The length returned counts longs,
    // 32 bytes where a long has 8, which is why the check below uses sizeof(long).
    if (!gdk_property_get(gdk, extents, gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format,
                          &length, &raw))
        return std::nullopt;
    const GMalloc<guchar> data(raw);
    // Format 32 comes as longs: left, right, top, bottom, in the display's pixels.
    if (format != 32 || length < static_cast<gint>(4 * sizeof(long))) return std::nullopt;
    const auto *v = reinterpret_cast<const long *>(data.get());
    const long scale = scale_of(window);
    // At scale 2, extents of 2, 2, 74, 2 become a border of 1, 1, 37, 1.
    return GtkBorder{static_cast<gint16>(v[0] / scale), static_cast<gint16>(v[1] / scale),
                     static_cast<gint16>(v[2] / scale), static_cast<gint16>(v[3] / scale)};
}

// The window's own size in logical pixels: the one asked for while the
// window system has not applied it yet.
static void client_size(GtkWidget *window, const std::optional<PhysicalSize> &requested, int &w, int &h) {
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    if (requested) {
        w = requested->width;
        h = requested->height;
    }
}

// The frame's rectangle in logical pixels once the window manager has placed
// the window; before that, where GTK asked for it with the frame it will get
// (none while unknown).
static GdkRectangle outer_frame(GtkWidget *window, bool placed, const std::optional<PhysicalSize> &requested) {
    GdkRectangle frame{};
    GdkWindow *gdk = gtk_widget_get_window(window);
    // With a resize pending, GDK's rectangle would still have the old size, so the frame is then
    // computed from the requested size instead.
    if (gdk && placed && !requested) {
        gdk_window_get_frame_extents(gdk, &frame);
        return frame;
    }
    const GtkBorder border = frame_border(window).value_or(GtkBorder{});
    gtk_window_get_position(GTK_WINDOW(window), &frame.x, &frame.y);
    client_size(window, requested, frame.width, frame.height);
    // A requested 800 by 600 with a border of 1, 1, 37, 1 gives a frame of 802 by 638.
    frame.width += border.left + border.right;
    frame.height += border.top + border.bottom;
    return frame;
}

Result<PhysicalSize> GtkWindowImpl::native_outer_size() {
    const int scale = scale_of(window_);
    const GdkRectangle frame = outer_frame(window_, placed_, requested_);
    return PhysicalSize{frame.width * scale, frame.height * scale};
}

Result<PhysicalSize> GtkWindowImpl::native_inner_size() {
    int w = 0, h = 0;
    // Unlike the outer size, this ignores requested_ and reports GTK's current size.
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    const int scale = scale_of(window_);
    return PhysicalSize{w * scale, h * scale};
}

Result<PhysicalPosition> GtkWindowImpl::native_outer_position() {
    const int scale = scale_of(window_);
    const GdkRectangle frame = outer_frame(window_, placed_, requested_);
    return PhysicalPosition{frame.x * scale, frame.y * scale};
}

// Uses the work area, which leaves out panels and docks, so centring avoids them. GDK gives it in
// logical pixels: 1920 by 1040 at scale 2 becomes 3840 by 2080.
static Screen screen_of(GdkMonitor *monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return Screen{{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}, double(scale)};
}

Result<std::optional<Screen>> GtkWindowImpl::native_current_screen() {
    GdkDisplay *display = gtk_widget_get_display(window_);
    GdkWindow *gdk = gtk_widget_get_window(window_);
    // A window not yet realized has no GdkWindow, so the primary monitor stands in. A display may
    // have no primary one; then the first monitor is taken.
    GdkMonitor *monitor =
        gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    // No monitor at all is a successful, empty answer; native_center turns it into a failure.
    if (!monitor) return std::optional<Screen>{};
    return std::optional<Screen>{screen_of(monitor)};
}

Result<std::vector<Screen>> GtkWindowImpl::native_screens() {
    GdkDisplay *display = gtk_widget_get_display(window_);
    std::vector<Screen> all;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(screen_of(gdk_display_get_monitor(display, i)));
    return all;
}

Result<void> GtkWindowImpl::native_set_size(LogicalSize size) {
    const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    // The window system applies it later; centring right after must use it.
    requested_ = PhysicalSize{w, h};
    return {};
}

Result<void> GtkWindowImpl::native_set_position(PhysicalPosition position) {
    const int scale = scale_of(window_);
    // Integer division drops the remainder: 101 at scale 2 moves the window to 50.
    gtk_window_move(GTK_WINDOW(window_), position.x / scale, position.y / scale);
    return {};
}

Result<void> GtkWindowImpl::native_center() {
    auto screen = current_screen();
    // Two checks: the query itself may fail, or succeed without a screen.
    if (!screen || !*screen) return fail("no screen");
    const int scale = scale_of(window_);
    const auto border = frame_border(window_);
    int w = 0, h = 0;
    client_size(window_, requested_, w, h);
    if (border) {
        w += border->left + border->right;
        h += border->top + border->bottom;
    }
    const Screen &s = **screen;
    // With a work area of 3840 by 2080 at 0,0, scale 2 and a frame of 802 by 638, x is (1920 -
    // 802) / 2 = 559 and y is (1040 - 638) / 2 = 201.
    const int x = s.work_area_position.x / scale + (s.work_area_size.width / scale - w) / 2;
    const int y = s.work_area_position.y / scale + (s.work_area_size.height / scale - h) / 2;
    gtk_window_move(GTK_WINDOW(window_), x, y);
    // A window manager places a new window as it sees fit, and tells its
    // frame only once it has framed it: centre again then.
    centre_when_placed_ = !placed_ || !border;
    return {};
}

// Runs on mapping and on each change of the frame extents, in whichever order they come, and acts
// only once both are known. The centring that succeeds then clears centre_when_placed_, so later
// frame changes do not move the window again.
void GtkWindowImpl::placed() {
    if (!placed_ || !centre_when_placed_ || !frame_border(window_)) return;
    (void)native_center();
}

Result<Theme> GtkWindowImpl::native_theme() {
    GtkSettings *settings = gtk_settings_get_default();
    if (!settings) return fail("no settings");
    gboolean prefer_dark = FALSE;
    gchar *raw = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw, nullptr);
    const GString_ name(raw);
    std::string theme = name ? name.get() : "";
    // Lowercasing lets "Yaru-Dark" match the suffix test. The unsigned char parameter matters:
    // tolower is undefined for negative values, which bytes above 127 can be in a plain char.
    std::ranges::transform(theme, theme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark")) ? Theme::Dark : Theme::Light;
}

Result<void> GtkWindowImpl::native_set_background(Rgba c) {
    // One provider is attached on first use and reloaded afterwards. Loading replaces its earlier
    // rule, so repeated colour changes do not pile up providers.
    if (!css_) {
        css_.reset(gtk_css_provider_new());
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = background_css(c);
    if (!gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr)) return fail("invalid colour");
    return {};
}

Result<void> GtkWindowImpl::native_set_title_bar_colours(Rgba caption, Rgba) {
    GdkWindow *gdk = gtk_widget_get_window(window_);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return fail("no native window");
    // The window manager draws the title bar: ask it for the variant that
    // matches the caption colour.
    const double luminance = 0.2126 * caption.r + 0.7152 * caption.g + 0.0722 * caption.b;
    // The weights make green count most: pure blue gives about 18 and asks for "dark", while
    // yellow gives about 237 and asks for "light".
    gdk_x11_window_set_utf8_property(gdk, "_GTK_THEME_VARIANT", luminance < 128 ? "dark" : "light");
    return {};
}

Result<void> GtkWindowImpl::native_set_title(const std::string &title) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    return {};
}

Result<std::string> GtkWindowImpl::native_title() {
    // GTK returns null for a window that has no title, and a std::string must not be built from
    // null.
    const char *t = gtk_window_get_title(GTK_WINDOW(window_));
    return std::string(t ? t : "");
}

Result<bool> GtkWindowImpl::native_is_maximized() {
    return bool(gtk_window_is_maximized(GTK_WINDOW(window_)));
}

Result<void> GtkWindowImpl::native_set_maximized(bool maximized) {
    if (maximized)
        gtk_window_maximize(GTK_WINDOW(window_));
    else
        gtk_window_unmaximize(GTK_WINDOW(window_));
    return {};
}

Result<bool> GtkWindowImpl::native_is_fullscreen() {
    return fullscreen_;
}

Result<void> GtkWindowImpl::native_set_fullscreen(bool fullscreen) {
    if (fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(window_));
    else
        gtk_window_unfullscreen(GTK_WINDOW(window_));
    return {};
}

Result<bool> GtkWindowImpl::native_is_visible() {
    // This is the widget's own show flag; a minimized window still counts as visible.
    return bool(gtk_widget_get_visible(window_));
}

Result<bool> GtkWindowImpl::native_is_decorated() {
    return bool(gtk_window_get_decorated(GTK_WINDOW(window_)));
}

Result<void> GtkWindowImpl::native_set_decorated(bool decorated) {
    gtk_window_set_decorated(GTK_WINDOW(window_), decorated);
    return {};
}

Result<void> GtkWindowImpl::native_bring_forward() {
    gtk_window_present(GTK_WINDOW(window_));
    return {};
}

// Sends a synthetic delete event, so on_delete runs and CloseRequested can still prevent the
// close. The event is handled before gtk_main_do_event returns, and by then window_ may be null,
// so nothing after it may use the widgets.
Result<void> GtkWindowImpl::native_close() {
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    GdkWindow *gdk = gtk_widget_get_window(window_);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    event->any.window = gdk ? GDK_WINDOW(g_object_ref(gdk)) : nullptr;
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
    return {};
}

Result<void> GtkWindowImpl::native_show_notice(Notice notice) {
    return show_notice_bar(GTK_WINDOW(window_), std::move(notice));
}

void GtkWindowImpl::theme_changed() {
    auto keep = core_.find(this);
    (void)dispatch_event(WindowEvent::ThemeChanged);
}

GtkWindow *gtk_window_of(Window &window) {
    // Gives null for a window of another type, and also for one whose widgets are already
    // destroyed.
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    return impl && impl->alive() ? impl->gtk_window() : nullptr;
}

} // namespace bramolet::platform::gtk
