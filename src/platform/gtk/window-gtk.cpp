#include "platform/gtk/window-gtk.hpp"

#include "platform/bridge_scripts.hpp"
#include "platform/gtk/app-gtk.hpp"
#include "platform/initiator.hpp"
#include <utility>

#include <nlohmann/json.hpp>

#include <gdk/gdkx.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace bramolet::platform::gtk {
namespace {

// The engine's error for a load stopped by a content rule.
constexpr int content_blocked_code = 104;

std::string escape_regex(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out += c;
        else {
            out += '\\';
            out += c;
        }
    }
    return out;
}

// Schemes whose addresses are documents of no origin of their own: no blob:
// is made by them (a page there makes "blob:null/…" or its creator's).
bool is_document_scheme(std::string_view scheme) {
    return scheme == "about" || scheme == "blob" || scheme == "data";
}

} // namespace

void mark_document_shown(WebKitWebView *view) {
    g_object_set_data(G_OBJECT(view), "bramolet-document-shown", GINT_TO_POINTER(1));
}

bool shows_a_document(WebKitWebView *view) {
    return g_object_get_data(G_OBJECT(view), "bramolet-document-shown") != nullptr;
}

namespace {

constexpr const char *candidate_key = "bramolet-top-level-candidate";

void note_top_level_candidate(WebKitWebView *view, const NavigationAction &action) {
    g_object_set_data_full(G_OBJECT(view), candidate_key, new NavigationAction(action),
                           [](gpointer a) { delete static_cast<NavigationAction *>(a); });
}

std::optional<NavigationAction> last_top_level_candidate(WebKitWebView *view) {
    const auto *action = static_cast<const NavigationAction *>(g_object_get_data(G_OBJECT(view), candidate_key));
    if (!action) return std::nullopt;
    return *action;
}

} // namespace

std::string content_rules_json(const TopLevelPolicy &policy) {
    using nlohmann::json;
    auto rule = [](const std::string &filter, const char *action, bool case_sensitive = false) {
        json trigger{{"url-filter", filter}, {"resource-type", {"document"}}, {"load-context", {"top-frame"}}};
        if (case_sensitive) trigger["url-filter-is-case-sensitive"] = true;
        return json{{"trigger", trigger}, {"action", {{"type", action}}}};
    };
    json rules = json::array();
    // Every top-level document is held back, then the allowed ones are let
    // through; the reserved paths are held back again. The engine sees
    // normalised addresses (lower-case host, userinfo kept), so hosts are
    // anchored between the authority's delimiters.
    // A blob: address shows when the page that made it would: the same
    // rules, behind "blob:" (the engine's pattern language has no "|").
    rules.push_back(rule(".*", "block"));
    for (const std::string prefix : {"^", "^blob:"}) {
        for (const auto &scheme : policy.schemes)
            if (prefix == "^" || !is_document_scheme(scheme))
                rules.push_back(rule(prefix + escape_regex(scheme) + ":", "ignore-previous-rules"));
        for (const auto &host : policy.https_site_hosts)
            rules.push_back(
                rule(prefix + "https://([^/?#@]*@)?([^/?#@:]*\\.)?" + escape_regex(host) + "(:[0-9]+)?[/?#]",
                     "ignore-previous-rules"));
        for (const auto &host : policy.hosts_any_scheme)
            rules.push_back(rule(prefix + "[a-z][-a-z0-9+.]*://([^/?#@]*@)?" + escape_regex(host) + "(:[0-9]+)?[/?#]",
                                 "ignore-previous-rules"));
    }
    for (const auto &address : policy.addresses) {
        rules.push_back(rule("^" + escape_regex(address) + "$", "ignore-previous-rules"));
        rules.push_back(rule("^" + escape_regex(address) + "[?#]", "ignore-previous-rules"));
    }
    for (const auto &path : policy.reserved_paths) {
        const std::string base = "^[a-z][-a-z0-9+.]*:(//[^/?#]*)?" + escape_regex(path);
        rules.push_back(rule(base + "$", "block", true));
        rules.push_back(rule(base + "[?#]", "block", true));
    }
    return rules.dump();
}

namespace {
// How long a window holds still before its geometry counts as settled.
constexpr guint settle_ms = 250;
} // namespace

GtkWindowImpl::GtkWindowImpl(CoreGtk &core, WindowSettings settings, GtkWidget *window, WebKitWebView *view)
    : core_(core), settings_(std::move(settings)), window_(window), view_(view) {}

GtkWebViewImpl::GtkWebViewImpl(WebKitWebView *view) : view_(view) {}

GtkWindowImpl::~GtkWindowImpl() {
    if (settle_source_) g_source_remove(settle_source_);
    if (css_) g_object_unref(css_);
}

gboolean GtkWindowImpl::on_settled(gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    self->settle_source_ = 0;
    if (auto keep = self->core_.find(self)) self->core_.window_changed(*self);
    return G_SOURCE_REMOVE;
}

void GtkWindowImpl::forget_widgets() {
    if (settle_source_) g_source_remove(std::exchange(settle_source_, 0));
    window_ = nullptr;
    view_.forget();
}

void GtkWindowImpl::connect_signals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget *, GdkEventConfigure *e, gpointer self) {
                         auto *w = static_cast<GtkWindowImpl *>(self);
                         if (w->requested_ && w->requested_->width == e->width && w->requested_->height == e->height)
                             w->requested_.reset();
                         if (w->settle_source_) g_source_remove(w->settle_source_);
                         w->settle_source_ = g_timeout_add(settle_ms, &GtkWindowImpl::on_settled, w);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_.get(), "create", G_CALLBACK(on_create), this);
}

gboolean GtkWindowImpl::on_delete(GtkWidget *, GdkEvent *, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    auto keep = self->core_.find(self);
    if (self->dispatch_event(WindowEvent::CloseRequested) == CloseDecision::Prevent) return TRUE;
    self->core_.window_closing(*self);
    return FALSE;
}

void GtkWindowImpl::on_destroy(GtkWidget *, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    auto keep = self->core_.find(self);
    self->forget_widgets();
    self->core_.window_destroyed(*self);
}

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
    if (!press_.held) return {};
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

gboolean GtkWindowImpl::on_decide_policy(WebKitWebView *view, WebKitPolicyDecision *decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return self->decide_response(view, decision);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto *action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest *request = webkit_navigation_action_get_request(action);
    const char *raw = webkit_uri_request_get_uri(request);
    SoupMessageHeaders *headers = webkit_uri_request_get_http_headers(request);
    // What follows (a blocked load, a download) learns here who started it.
    const char *sent = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    std::string referrer = sent ? sent : "";
    bool gesture = webkit_navigation_action_is_user_gesture(action);
    const char *current = webkit_web_view_get_uri(view);
    const char *dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    const bool top_level_redirect =
        webkit_navigation_action_is_redirect(action) && dest && std::string_view(dest) == "document";
    // The engine sends no referrer from the shell's own pages, which frame
    // nothing, nor from a view's first blank page, which only the shell or
    // the pop-up's opener can script: what starts there is theirs.
    const auto shells_own = [&](std::string_view page) {
        return page.starts_with(self->core_.config().local_assets.scheme + "://") || page == "about:blank";
    };
    if (referrer.empty() && top_level_redirect) {
        // A redirect of what such a page asked for is theirs too. The engine
        // names neither the address redirected (the view's is already the
        // new one) nor the frame: the view's latest navigation to an address
        // the top level may show stands for it, and only a shell's page is
        // taken from it, since no frame of another origin can be there.
        if (auto first = last_top_level_candidate(view); first && shells_own(first->referrer)) {
            referrer = first->referrer;
            gesture = gesture || first->user_gesture;
        }
    } else if (referrer.empty() && current && shells_own(current)) {
        referrer = current;
    }
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const NavigationAction noted{view, raw ? raw : "", gesture, referrer,
                                 kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                                     kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED};
    self->core_.recent_actions().note(noted);
    auto url = parse_url(raw ? raw : "");
    if (!url) return FALSE;
    if (!webkit_navigation_action_is_redirect(action) && origin_allowed(self->settings_.top_level, *url))
        note_top_level_candidate(view, noted);

    // The engine does not say which frame a navigation is for: a blank page
    // asked for by a click or a link is refused in any frame of a view that
    // already shows a document.
    if (url->scheme == "about" && url->path == "blank" && !blank_page_allowed(shows_a_document(view), noted)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A middle click on a link asks for a new window, whatever frame it is in.
    if (webkit_navigation_action_get_mouse_button(action) == 2) {
        auto keep = self->core_.find(self);
        NewWindowAnswer answer =
            self->settings_.hooks.new_window ? self->settings_.hooks.new_window(*url, {}) : NewWindowAnswer::Deny;
        webkit_policy_decision_ignore(decision);
        if (answer == NewWindowAnswer::Allow && self->view_.get() &&
            popup_allowed(self->settings_.top_level, noted.referrer)) {
            GtkWidget *popup = self->core_.open_popup(*self, self->view_.get(), url->href);
            gtk_widget_show_all(gtk_widget_get_toplevel(popup));
        }
        return TRUE;
    }
    // The content rules judge a redirect by its first address: ask about the
    // target of a top-level redirect here.
    if (top_level_redirect) {
        const auto &policy = self->settings_.top_level;
        if (self->settings_.hooks.navigation &&
            (!command_allowed(policy, *url, view == self->view_.get() ? std::optional(noted) : std::nullopt) ||
             !self->settings_.hooks.navigation(*url))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// The response to a top-level navigation: the only decision that tells the
// main frame apart, and whose request carries the engine's Sec-Fetch-Site,
// which says who asked for the document even when no referrer was sent.
gboolean GtkWindowImpl::decide_response(WebKitWebView *view, WebKitPolicyDecision *decision) {
    auto *response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest *request = webkit_response_policy_decision_get_request(response);
    SoupMessageHeaders *headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char *fetch_site = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
    const char *raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (top_level_document_allowed(settings_.top_level, fetch_site ? fetch_site : "",
                                   core_.recent_actions().find(view, raw ? raw : "")))
        return FALSE;
    // The page shown stays; the engine reports a load stopped by policy.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

std::optional<NavigationAction> GtkWindowImpl::command_source(WebKitWebView *view, const std::string &uri) {
    auto action = core_.recent_actions().take(view, uri);
    // A pop-up follows its parent's rules but sends no command of its own.
    if (view != view_.get()) return std::nullopt;
    return action;
}

gboolean GtkWindowImpl::on_load_failed(WebKitWebView *view, WebKitLoadEvent, gchar *uri, GError *error, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    if (!error || error->domain != WEBKIT_POLICY_ERROR) return FALSE;
    if (error->code == content_blocked_code) {
        // A top-level document outside the policy: the program decides what
        // becomes of it (the browser, a command); the page stays as it was.
        // A command counts only from a page of the policy (not from a frame
        // of another origin that navigates the top window).
        auto keep = self->core_.find(self);
        auto url = parse_url(uri ? uri : "");
        if (url && self->settings_.hooks.navigation &&
            command_allowed(self->settings_.top_level, *url, self->command_source(view, uri ? uri : "")))
            (void)self->settings_.hooks.navigation(*url);
    }
    return TRUE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char *shown = webkit_web_view_get_uri(view);
        self->view_.committed(parse_url(shown ? shown : ""));
        mark_document_shown(view);
        self->tag_bridge_world();
    }
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    if (!self->settings_.hooks.page_load) return;
    const char *raw = webkit_web_view_get_uri(view);
    if (auto url = parse_url(raw ? raw : "")) {
        auto keep = self->core_.find(self);
        self->settings_.hooks.page_load(event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished, *url);
    }
}

void GtkWindowImpl::tag_bridge_world() {
    if (!view_.get()) return;
    // Only this view's pages carry its label; a pop-up shares the bridge's
    // scripts but is named "" (CoreGtk::open_popup), so its requests are refused.
    const std::string script = bridge_label_script(settings_.label);
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, CoreGtk::bridge_world, nullptr, nullptr,
                                        nullptr, nullptr);
}

GtkWidget *GtkWindowImpl::on_create(WebKitWebView *view, WebKitNavigationAction *action, gpointer data) {
    auto *self = static_cast<GtkWindowImpl *>(data);
    WebKitURIRequest *request = webkit_navigation_action_get_request(action);
    const char *raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A window opened without an address is a window on the blank page.
    auto url = parse_url(raw && *raw ? raw : "about:blank");
    if (!url || !self->settings_.hooks.new_window) return nullptr;
    auto keep = self->core_.find(self);
    if (self->settings_.hooks.new_window(*url, {}) != NewWindowAnswer::Allow) return nullptr;
    // Only a page of the policy gets a window of the program's: a frame of
    // another origin could fill it with a document of its own.
    SoupMessageHeaders *headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char *referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (!popup_allowed(self->settings_.top_level, referrer ? referrer : "")) return nullptr;
    return self->core_.open_popup(*self, view, "");
}

Result<Url> GtkWebViewImpl::native_document_url() {
    if (!document_) return fail("no document shown yet");
    return *document_;
}

Result<void> GtkWebViewImpl::native_evaluate(const std::string &script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

static int scale_of(GtkWidget *w) {
    return std::max(1, gtk_widget_get_scale_factor(w));
}

// The frame's rectangle in logical pixels once the window is on screen;
// before that, what GTK asked for (no frame known yet).
static GdkRectangle outer_frame(GtkWidget *window) {
    GdkRectangle frame{};
    GdkWindow *gdk = gtk_widget_get_window(window);
    if (gdk && gtk_widget_get_mapped(window)) {
        gdk_window_get_frame_extents(gdk, &frame);
        return frame;
    }
    gtk_window_get_position(GTK_WINDOW(window), &frame.x, &frame.y);
    gtk_window_get_size(GTK_WINDOW(window), &frame.width, &frame.height);
    return frame;
}

Result<PhysicalSize> GtkWindowImpl::native_outer_size() {
    const int scale = scale_of(window_);
    const GdkRectangle frame = outer_frame(window_);
    return PhysicalSize{frame.width * scale, frame.height * scale};
}

Result<PhysicalSize> GtkWindowImpl::native_inner_size() {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    const int scale = scale_of(window_);
    return PhysicalSize{w * scale, h * scale};
}

Result<PhysicalPosition> GtkWindowImpl::native_outer_position() {
    const int scale = scale_of(window_);
    const GdkRectangle frame = outer_frame(window_);
    return PhysicalPosition{frame.x * scale, frame.y * scale};
}

static Screen screen_of(GdkMonitor *monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return Screen{{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}, double(scale)};
}

Result<std::optional<Screen>> GtkWindowImpl::native_current_screen() {
    GdkDisplay *display = gtk_widget_get_display(window_);
    GdkWindow *gdk = gtk_widget_get_window(window_);
    GdkMonitor *monitor =
        gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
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
    gtk_window_move(GTK_WINDOW(window_), position.x / scale, position.y / scale);
    return {};
}

Result<void> GtkWindowImpl::native_center() {
    auto screen = current_screen();
    if (!screen || !*screen) return fail("no screen");
    const int scale = scale_of(window_);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    if (requested_) {
        w = requested_->width;
        h = requested_->height;
    }
    const Screen &s = **screen;
    const int x = s.work_area_position.x / scale + (s.work_area_size.width / scale - w) / 2;
    const int y = s.work_area_position.y / scale + (s.work_area_size.height / scale - h) / 2;
    gtk_window_move(GTK_WINDOW(window_), x, y);
    return {};
}

Result<Theme> GtkWindowImpl::native_theme() {
    GtkSettings *settings = gtk_settings_get_default();
    if (!settings) return fail("no settings");
    gboolean prefer_dark = FALSE;
    gchar *name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    std::string theme = name ? name : "";
    g_free(name);
    std::ranges::transform(theme, theme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark")) ? Theme::Dark : Theme::Light;
}

Result<void> GtkWindowImpl::native_set_background(Rgba c) {
    if (!css_) {
        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    char css[96];
    g_snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b, c.a / 255.0);
    if (!gtk_css_provider_load_from_data(css_, css, -1, nullptr)) return fail("invalid colour");
    return {};
}

Result<void> GtkWebViewImpl::native_set_background(Rgba c) {
    GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
    return {};
}

Result<void> GtkWindowImpl::native_set_title_bar_colours(Rgba caption, Rgba) {
    GdkWindow *gdk = gtk_widget_get_window(window_);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return fail("no native window");
    // The window manager draws the title bar: ask it for the variant that
    // matches the caption colour.
    const double luminance = 0.2126 * caption.r + 0.7152 * caption.g + 0.0722 * caption.b;
    gdk_x11_window_set_utf8_property(gdk, "_GTK_THEME_VARIANT", luminance < 128 ? "dark" : "light");
    return {};
}

Result<void> GtkWindowImpl::native_set_title(const std::string &title) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    return {};
}

Result<std::string> GtkWindowImpl::native_title() {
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

Result<void> GtkWindowImpl::native_close() {
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    GdkWindow *gdk = gtk_widget_get_window(window_);
    event->any.window = gdk ? GDK_WINDOW(g_object_ref(gdk)) : nullptr;
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
    return {};
}

void GtkWindowImpl::theme_changed() {
    auto keep = core_.find(this);
    (void)dispatch_event(WindowEvent::ThemeChanged);
}

GtkWindow *gtk_window_of(Window &window) {
    auto *impl = dynamic_cast<GtkWindowImpl *>(&window);
    return impl && impl->alive() ? impl->gtk_window() : nullptr;
}

} // namespace bramolet::platform::gtk
