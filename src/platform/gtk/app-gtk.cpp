#include "platform/gtk/app-gtk.hpp"
#include "platform/assets.hpp"
#include "platform/bridge_dispatch.hpp"
#include "platform/bridge_scripts.hpp"
#include "platform/gtk/browser-gtk.hpp"
#include "platform/gtk/downloads-gtk.hpp"
#include "platform/gtk/engine-gtk.hpp"
#include "platform/languages.hpp"

#include <glib-unix.h>

#include <csignal>
#include <span>
#include <utility>

namespace bramolet::platform::gtk {
namespace {

// The bridge's transport: WebKit's script message handler with reply,
// registered in the private world alone, under the world's own name.
std::string bridge_transport() {
    return std::string("function (request) { return window.webkit.messageHandlers.") + CoreGtk::bridge_world +
           ".postMessage(request); }";
}

void serve_asset(WebKitURISchemeRequest *request, gpointer data) {
    auto *core = static_cast<CoreGtk *>(data);
    const ShellConfig &config = core->config();
    const char *path = webkit_uri_scheme_request_get_path(request);
    const EmbeddedAsset *asset = find_embedded_asset(std::span(config.assets, config.asset_count), path ? path : "");
    if (!asset) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded page"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The table is static: the stream can point at it without a copy.
    GRef<GInputStream> stream(
        g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr));
    GRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size())));
    const std::string type = content_type_of(*asset);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_set_content_length(headers, static_cast<goffset>(asset->bytes.size()));
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string app_dir(const char *base, const std::string &identifier) {
    GString_ dir(g_build_filename(base, identifier.c_str(), nullptr));
    return dir.get();
}

void on_bridge_message(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply, gpointer data) {
    static_cast<CoreGtk *>(data)->bridge_message(value, reply);
}

// Text fields are checked in the program's languages, then the user's.
void check_spelling(WebKitWebContext *context, const std::vector<std::string> &wanted) {
    std::vector<std::string> names;
    for (const gchar *const *name = g_get_language_names(); name && *name; ++name)
        names.emplace_back(*name);
    const std::vector<std::string> languages = spelling_languages(wanted, names);
    std::vector<const gchar *> list;
    for (const auto &language : languages)
        list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

// Every window of the program, pop-ups and dialogs included, shows the
// program's icon rather than the toolkit's generic one.
void set_window_icons(std::span<const EmbeddedAsset> icons) {
    GList *list = nullptr;
    for (const EmbeddedAsset &icon : icons) {
        GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        const auto *bytes = reinterpret_cast<const guchar *>(icon.bytes.data());
        if (!gdk_pixbuf_loader_write(loader.get(), bytes, icon.bytes.size(), nullptr) ||
            !gdk_pixbuf_loader_close(loader.get(), nullptr))
            continue;
        if (GdkPixbuf *image = gdk_pixbuf_loader_get_pixbuf(loader.get()))
            list = g_list_append(list, g_object_ref(image));
    }
    if (list) gtk_window_set_default_icon_list(list); // takes its own references
    g_list_free_full(list, g_object_unref);
}

void on_theme_setting(GObject *, GParamSpec *, gpointer data) {
    static_cast<CoreGtk *>(data)->theme_changed();
}

} // namespace

CoreGtk::CoreGtk(std::shared_ptr<AppShared> shared) : Core(shared), cache_dir_(shared->paths.cache_dir) {}

std::string CoreGtk::program_cache() const {
    // Outside the processes' own cache folder, which the web process may write.
    return cache_dir_.empty() ? app_dir(g_get_user_cache_dir(), config().identifier) : cache_dir_.string();
}

CoreGtk::~CoreGtk() {
    if (session_end_source_) g_source_remove(session_end_source_);
    // Pop-ups that outlive the core (tests) must not call into it.
    for (GtkWidget *popup : popups_) {
        g_signal_handlers_disconnect_by_data(popup, this);
        g_signal_handlers_disconnect_by_data(web_view_in(GTK_WINDOW(popup)), this);
    }
}

Result<void> CoreGtk::init() {
    SandboxCheck sandbox; // runs while the toolkit starts
    if (!gtk_init_check(nullptr, nullptr)) {
        const char *display = g_getenv("DISPLAY");
        return fail(std::string("cannot open display: ") + (display && *display ? display : "(none)"));
    }
    ui_thread_ = g_thread_self();
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    // What a logout, a shutdown or `systemctl --user stop` sends: without a
    // handler the process would die there, its window's state unsaved.
    session_end_source_ = g_unix_signal_add(
        SIGTERM,
        [](gpointer core) -> gboolean {
            static_cast<CoreGtk *>(core)->session_ending();
            return G_SOURCE_CONTINUE;
        },
        this);

    // The site's cookies and storage live in the per-user folders and persist.
    const std::string data = app_dir(g_get_user_data_dir(), config().identifier);
    const std::string cache = program_cache();
    GRef<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", (data + "/webkit").c_str(),
                     "base-cache-directory", (cache + "/webkit").c_str(), nullptr)));
    webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
    // The web process runs the site's code and whatever it frames: it sees
    // the system's files read-only and none of the user's. Files reach pages
    // as data and downloads are written by the network process, so pages
    // need no path of their own.
    webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    check_spelling(context_.get(), config().spelling_languages);
    // The engine hands the notifications it shows to the desktop under the
    // application's name (and the desktop entry named like the program).
    // GLib takes the name once per process: a second core names it alike.
    if (g_strcmp0(g_get_application_name(), config().product_name.c_str()) != 0)
        g_set_application_name(config().product_name.c_str());
    if (config().icons) set_window_icons(std::span(config().icons, config().icon_count));

    const std::string &scheme = config().local_assets.scheme;
    webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), serve_asset, this, nullptr);
    // Remote pages may neither frame nor open the shell's own pages.
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    // The start page fetches and masks with its own files.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    if (!config().trusted_certificate_pem.empty() && config().trusted_certificate_host == "localhost") {
        GError *raw = nullptr;
        GRef<GTlsCertificate> certificate(
            g_tls_certificate_new_from_pem(config().trusted_certificate_pem.c_str(), -1, &raw));
        GErrorPtr error(raw);
        if (!certificate)
            return fail("the test certificate cannot be read: " + std::string(error ? error->message : ""));
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate.get(),
                                                          config().trusted_certificate_host.c_str());
    }

    follow_downloads(context_.get(), *this);

    content_.reset(webkit_user_content_manager_new());
    const std::string signal = std::string("script-message-with-reply-received::") + bridge_world;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_bridge_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), bridge_world,
                                                                                bridge_world))
        return fail("the page bridge cannot be registered");
    const std::string page_script = bridge_page_script();
    const UserScriptRef api(webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_.get(), api.get());
    const std::string world_script = bridge_world_script(bridge_transport());
    const UserScriptRef world(
        webkit_user_script_new_for_world(world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_.get(), world.get());
    add_history_keys_script(content_.get());

    GtkSettings *settings = gtk_settings_get_default();
    if (settings) {
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
    }
    // Without its sandbox the engine would abort at the first page: refuse
    // here instead, where the start-up report can say why.
    return sandbox.result();
}

Painting CoreGtk::painting() {
    if (!painting_) painting_ = painting_from_environment();
    if (!painting_) painting_ = painting_for(gl_renderer());
    return *painting_;
}

// The navigation rules on their way into force. The store keeps what it
// compiled under a name made from the rules' text, so a later start with the
// same rules reads them back instead of compiling them again.
struct CoreGtk::PendingFilter {
    GRef<WebKitUserContentFilterStore> store;
    std::string rules;
    std::string identifier;
    bool done = false;
    ContentFilterRef filter;
    std::string error;

    void compile() {
        const GBytesRef bytes(g_bytes_new(rules.data(), rules.size()));
        webkit_user_content_filter_store_save(store.get(), identifier.c_str(), bytes.get(), nullptr,
                                              &PendingFilter::saved, this);
    }
    static void loaded(GObject *source, GAsyncResult *result, gpointer data) {
        auto *self = static_cast<PendingFilter *>(data);
        GError *raw = nullptr;
        self->filter.reset(
            webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw));
        GErrorPtr error(raw);
        if (self->filter)
            self->done = true;
        else
            self->compile(); // never compiled, or unreadable: compile anew
    }
    static void saved(GObject *source, GAsyncResult *result, gpointer data) {
        auto *self = static_cast<PendingFilter *>(data);
        GError *raw = nullptr;
        self->filter.reset(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw));
        GErrorPtr error(raw);
        if (error) self->error = error->message;
        self->done = true;
        if (self->filter) forget_others(self->store.get(), self->identifier);
    }
    static void removed(GObject *source, GAsyncResult *result, gpointer) {
        // Not removed: it stays unused, and the next compile tries again.
        (void)webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
    }
    // Rules compiled for another version of the program are never read again.
    static void forget_others(WebKitUserContentFilterStore *store, const std::string &kept) {
        webkit_user_content_filter_store_fetch_identifiers(
            store, nullptr,
            [](GObject *source, GAsyncResult *result, gpointer data) {
                std::unique_ptr<std::string> kept(static_cast<std::string *>(data));
                auto *store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
                const GStrv names(webkit_user_content_filter_store_fetch_identifiers_finish(store, result));
                for (gchar **name = names.get(); name && *name; ++name)
                    if (*kept != *name)
                        webkit_user_content_filter_store_remove(store, *name, nullptr, removed, nullptr);
            },
            new std::string(kept));
    }
};

std::unique_ptr<CoreGtk::PendingFilter> CoreGtk::start_filter(const TopLevelPolicy &policy) {
    std::string rules = content_rules_json(policy);
    if (filter_ && rules == filter_key_) return nullptr;
    auto pending = std::make_unique<PendingFilter>();
    const std::string store_dir = program_cache() + "/content-rules";
    pending->store.reset(webkit_user_content_filter_store_new(store_dir.c_str()));
    GString_ digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.c_str(), static_cast<gssize>(rules.size())));
    pending->identifier = "top-level-" + std::string(digest.get());
    pending->rules = std::move(rules);
    webkit_user_content_filter_store_load(pending->store.get(), pending->identifier.c_str(), nullptr,
                                          &PendingFilter::loaded, pending.get());
    return pending;
}

Result<void> CoreGtk::finish_filter(std::unique_ptr<PendingFilter> pending) {
    if (!pending) return {};
    // The rules must be in force before the first load: wait here, still
    // dispatching, for the engine to read or compile them.
    while (!pending->done)
        g_main_context_iteration(nullptr, TRUE);
    if (!pending->filter) return fail("the navigation rules cannot be compiled: " + pending->error);
    if (filter_) webkit_user_content_manager_remove_all_filters(content_.get());
    filter_ = std::move(pending->filter);
    filter_key_ = std::move(pending->rules);
    webkit_user_content_manager_add_filter(content_.get(), filter_.get());
    return {};
}

Result<std::shared_ptr<Window>> CoreGtk::make_window(WindowSettings settings) {
    // The engine reads or compiles the navigation rules on its own thread
    // while this one loads the GL driver for the probe and builds the view.
    auto rules = start_filter(settings.top_level);
    GtkWidget *gwindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GRef<WebKitSettings> web(webkit_settings_new());
    // Decided before the view exists, so that its first page is painted the
    // chosen way from the start.
    if (painting() == Painting::Cpu)
        webkit_settings_set_hardware_acceleration_policy(web.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", content_.get(), "settings", web.get(), nullptr));
    webkit_settings_set_enable_developer_extras(web.get(), config().developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(web.get(), FALSE);

    if (!settings.initialization_script.empty()) {
        // A view's own script would need its own content manager; the pages
        // of every view get the same globals, so one manager serves all.
        const UserScriptRef script(
            webkit_user_script_new(settings.initialization_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content_.get(), script.get());
    }

    gtk_window_set_title(GTK_WINDOW(gwindow), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(gwindow), static_cast<int>(settings.inner_size.width),
                                static_cast<int>(settings.inner_size.height));
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(settings.min_inner_size.width);
    hints.min_height = static_cast<int>(settings.min_inner_size.height);
    gtk_window_set_geometry_hints(GTK_WINDOW(gwindow), nullptr, &hints, GDK_HINT_MIN_SIZE);
    add_browser_behaviour(GTK_WINDOW(gwindow), view);
    if (auto ready = finish_filter(std::move(rules)); !ready) {
        gtk_widget_destroy(gwindow); // never shown, never loaded
        return std::unexpected(ready.error());
    }
    // Files dropped on the view reach the page as the engine delivers them:
    // this backend adds no drop handling of its own (file_drop_handler).

    auto impl = std::make_shared<GtkWindowImpl>(*this, std::move(settings), gwindow, view);
    (void)impl->set_background(impl->settings().background);
    (void)impl->set_webview_background(impl->settings().background);
    impl->connect_signals();
    return std::static_pointer_cast<Window>(impl);
}

void CoreGtk::show_window(Window &window) {
    auto &impl = static_cast<GtkWindowImpl &>(window);
    gtk_widget_show_all(GTK_WIDGET(impl.gtk_window()));
    webkit_web_view_load_uri(impl.webkit_view(), impl.settings().url.c_str());
}

void CoreGtk::destroy_window(Window &window) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<GtkWindowImpl &>(window).gtk_window()));
}

std::shared_ptr<GtkWindowImpl> CoreGtk::window_of_view(WebKitWebView *view) {
    for (auto &w : open_windows<GtkWindowImpl>())
        if (w->webkit_view() == view) return w;
    return nullptr;
}

void CoreGtk::post(std::function<void()> work) {
    auto *boxed = new std::function<void()>(std::move(work));
    // Always through the loop: run at once, it could land on the caller's
    // thread while nobody owns the main context yet.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()> *>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

bool CoreGtk::on_ui_thread() const {
    return ui_thread_ && g_thread_self() == ui_thread_;
}

void CoreGtk::run_loop() {
    g_main_loop_run(loop_.get());
}

void CoreGtk::quit_loop() {
    if (loop_ && g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
}

void CoreGtk::after_components_ended() {
    for (GtkWidget *popup : std::vector(popups_))
        gtk_widget_destroy(popup);
}

bool CoreGtk::run_until(const std::function<bool()> &done, int timeout_ms) {
    const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) g_usleep(2000);
    }
    return true;
}

void CoreGtk::theme_changed() {
    for (auto &w : open_windows<GtkWindowImpl>())
        w->theme_changed();
}

GtkWidget *CoreGtk::open_popup(GtkWindowImpl &parent, WebKitWebView *related, const std::string &uri) {
    auto *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_title(GTK_WINDOW(window), config().product_name.c_str());
    add_browser_behaviour(GTK_WINDOW(window), view);
    // The pop-up knows its parent by label only: the parent may go first
    // (the main window is destroyed while the program's end waits in the
    // loop), and its handlers must then find nothing.
    g_object_set_data_full(G_OBJECT(view), popup_parent_key, g_strdup(parent.label().c_str()), g_free);
    popups_.push_back(window);
    g_signal_connect(
        window, "destroy",
        G_CALLBACK(+[](GtkWidget *w, gpointer core) { std::erase(static_cast<CoreGtk *>(core)->popups_, w); }), this);
    // The engine asks for the window once the page is ready to be seen.
    g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView *v, gpointer) {
                         gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     }),
                     nullptr);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView *v, gpointer) {
                         gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     }),
                     nullptr);
    // The bridge's requests wait for the view's window label: a pop-up's get
    // the empty one, which no grant names.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView *v, WebKitLoadEvent e, gpointer) {
                         if (e != WEBKIT_LOAD_COMMITTED) return;
                         mark_document_shown(v);
                         const std::string script = bridge_label_script("");
                         webkit_web_view_evaluate_javascript(v, script.c_str(), -1, bridge_world, nullptr, nullptr,
                                                             nullptr, nullptr);
                     }),
                     this);
    // A pop-up follows its parent's navigation rules, so that it never shows
    // a document that the parent would not; once the parent is gone, the
    // content rules alone still hold.
    g_signal_connect(
        view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView *v, WebKitPolicyDecision *d, WebKitPolicyDecisionType t, gpointer core) {
            auto *self = static_cast<CoreGtk *>(core);
            auto parent = std::static_pointer_cast<GtkWindowImpl>(self->window(self->hook_window_of(v)));
            if (!parent) return gboolean(FALSE);
            return GtkWebViewImpl::on_decide_policy(v, d, t, &parent->gtk_web_view());
        }),
        this);
    // A blocked top-level load in a pop-up goes where its parent's would;
    // once the parent is gone, nowhere.
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView *v, WebKitLoadEvent e, gchar *u, GError *err, gpointer core) {
                         auto *self = static_cast<CoreGtk *>(core);
                         auto parent = std::static_pointer_cast<GtkWindowImpl>(self->window(self->hook_window_of(v)));
                         if (!parent) return gboolean(err && err->domain == WEBKIT_POLICY_ERROR);
                         return GtkWebViewImpl::on_load_failed(v, e, u, err, &parent->gtk_web_view());
                     }),
                     this);
    if (!uri.empty()) webkit_web_view_load_uri(view, uri.c_str());
    return GTK_WIDGET(view);
}

std::string CoreGtk::hook_window_of(WebKitWebView *view) {
    if (!view) return {};
    if (auto owner = window_of_view(view)) return owner->label();
    const auto *parent = static_cast<const char *>(g_object_get_data(G_OBJECT(view), popup_parent_key));
    return parent ? parent : "";
}

void CoreGtk::bridge_message(JSCValue *value, WebKitScriptMessageReply *reply) {
    if (!jsc_value_is_string(value))
        return webkit_script_message_reply_return_error_message(reply, "malformed request");
    GString_ text(jsc_value_to_string(value));
    const auto answer = answer_bridge_request(app(), text.get());
    if (!answer) return webkit_script_message_reply_return_error_message(reply, answer.error().text.c_str());
    GRef<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), answer->c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
}

} // namespace bramolet::platform::gtk

namespace bramolet::platform {

Result<std::unique_ptr<AppCore>> create_core(std::shared_ptr<AppShared> shared) {
    auto core = std::make_unique<gtk::CoreGtk>(shared);
    if (auto ready = core->init(); !ready) return std::unexpected(ready.error());
    return std::unique_ptr<AppCore>(std::move(core));
}

} // namespace bramolet::platform
