#include "platform/gtk/webview-gtk.hpp"

#include "platform/bridge_scripts.hpp"
#include "platform/gtk/app-gtk.hpp"
#include "platform/gtk/permissions-gtk.hpp"
#include "platform/gtk/window-gtk.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <memory>
#include <string_view>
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

GtkWebViewImpl::GtkWebViewImpl(CoreGtk &core, GtkWindowImpl &owner, WebKitWebView *view)
    : core_(core), owner_(owner), view_(view) {}

const WindowSettings &GtkWebViewImpl::settings() const {
    return owner_.settings();
}

void GtkWebViewImpl::connect_signals() {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    connect_permission_requests(view_, *this, settings().hooks);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_page_process_ended), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

gboolean GtkWebViewImpl::on_decide_policy(WebKitWebView *view, WebKitPolicyDecision *decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
    auto *self = static_cast<GtkWebViewImpl *>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return self->decide_response(view, decision);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    return self->decide_navigation(view, decision);
}

gboolean GtkWebViewImpl::decide_navigation(WebKitWebView *view, WebKitPolicyDecision *decision) {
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
        return page.starts_with(core_.config().local_assets.scheme + "://") || page == "about:blank";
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
    core_.recent_actions().note(noted);
    auto url = parse_url(raw ? raw : "");
    if (!url) return FALSE;
    if (!webkit_navigation_action_is_redirect(action) && origin_allowed(settings().top_level, *url))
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
        auto keep = core_.find(&owner_);
        NewWindowAnswer answer =
            settings().hooks.new_window ? settings().hooks.new_window(*url, {}) : NewWindowAnswer::Deny;
        webkit_policy_decision_ignore(decision);
        if (answer == NewWindowAnswer::Allow && view_ && popup_allowed(settings().top_level, noted.referrer)) {
            GtkWidget *popup = core_.open_popup(owner_, view_, url->href);
            gtk_widget_show_all(gtk_widget_get_toplevel(popup));
        }
        return TRUE;
    }
    // The content rules judge a redirect by its first address: ask about the
    // target of a top-level redirect here.
    if (top_level_redirect) {
        const auto &policy = settings().top_level;
        if (settings().hooks.navigation &&
            (!command_allowed(policy, *url, view == view_ ? std::optional(noted) : std::nullopt) ||
             !settings().hooks.navigation(*url))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// The response to a top-level navigation: the only decision that tells the
// main frame apart, and whose request carries the engine's Sec-Fetch-Site,
// which says who asked for the document even when no referrer was sent.
gboolean GtkWebViewImpl::decide_response(WebKitWebView *view, WebKitPolicyDecision *decision) {
    auto *response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest *request = webkit_response_policy_decision_get_request(response);
    SoupMessageHeaders *headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char *fetch_site = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
    const char *raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (top_level_document_allowed(settings().top_level, fetch_site ? fetch_site : "",
                                   core_.recent_actions().find(view, raw ? raw : "")))
        return FALSE;
    // The page shown stays; the engine reports a load stopped by policy.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

std::optional<NavigationAction> GtkWebViewImpl::command_source(WebKitWebView *view, const std::string &uri) {
    auto action = core_.recent_actions().take(view, uri);
    // A pop-up follows its parent's rules but sends no command of its own.
    if (view != view_) return std::nullopt;
    return action;
}

gboolean GtkWebViewImpl::on_load_failed(WebKitWebView *view, WebKitLoadEvent, gchar *uri, GError *error,
                                        gpointer data) {
    auto *self = static_cast<GtkWebViewImpl *>(data);
    if (!error) return FALSE;
    if (error->domain != WEBKIT_POLICY_ERROR) return self->load_failed(view, uri, error);
    if (error->code == content_blocked_code) {
        // A top-level document outside the policy: the program decides what
        // becomes of it (the browser, a command); the page stays as it was.
        // A command counts only from a page of the policy (not from a frame
        // of another origin that navigates the top window).
        auto keep = self->core_.find(&self->owner_);
        auto url = parse_url(uri ? uri : "");
        if (url && self->settings().hooks.navigation &&
            command_allowed(self->settings().top_level, *url, self->command_source(view, uri ? uri : "")))
            (void)self->settings().hooks.navigation(*url);
    }
    return TRUE;
}

void GtkWebViewImpl::on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    auto *self = static_cast<GtkWebViewImpl *>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char *shown = webkit_web_view_get_uri(view);
        self->document_ = parse_url(shown ? shown : "");
        if (view == self->view_) self->page_gone_ = false;
        mark_document_shown(view);
        self->tag_bridge_world();
    }
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    if (!self->settings().hooks.page_load) return;
    const char *raw = webkit_web_view_get_uri(view);
    if (auto url = parse_url(raw ? raw : "")) {
        auto keep = self->core_.find(&self->owner_);
        self->settings().hooks.page_load(event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished, *url);
    }
}

void GtkWebViewImpl::tag_bridge_world() {
    if (!view_) return;
    // Only this view's pages carry its label; a pop-up shares the bridge's
    // scripts but is named "" (CoreGtk::open_popup), so its requests are refused.
    const std::string script = bridge_label_script(settings().label);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, CoreGtk::bridge_world, nullptr, nullptr, nullptr,
                                        nullptr);
}

GtkWidget *GtkWebViewImpl::on_create(WebKitWebView *view, WebKitNavigationAction *action, gpointer data) {
    auto *self = static_cast<GtkWebViewImpl *>(data);
    WebKitURIRequest *request = webkit_navigation_action_get_request(action);
    const char *raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A window opened without an address is a window on the blank page.
    auto url = parse_url(raw && *raw ? raw : "about:blank");
    if (!url || !self->settings().hooks.new_window) return nullptr;
    auto keep = self->core_.find(&self->owner_);
    if (self->settings().hooks.new_window(*url, {}) != NewWindowAnswer::Allow) return nullptr;
    // Only a page of the policy gets a window of the program's: a frame of
    // another origin could fill it with a document of its own.
    SoupMessageHeaders *headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char *referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (!popup_allowed(self->settings().top_level, referrer ? referrer : "")) return nullptr;
    return self->core_.open_popup(self->owner_, view, "");
}

Result<Url> GtkWebViewImpl::native_document_url() {
    if (!document_) return fail("no document shown yet");
    return *document_;
}

gboolean GtkWebViewImpl::load_failed(WebKitWebView *view, const char *uri, const GError *error) {
    // The user or the program went elsewhere: nothing failed. A pop-up's
    // failures stay its own.
    if (view != view_ || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    auto url = parse_url(uri ? uri : "");
    if (!url || !settings().hooks.load_failed) return FALSE;
    auto keep = core_.find(&owner_);
    // TRUE keeps the engine's own error page out: the program shows its own.
    return settings().hooks.load_failed(*url) ? TRUE : FALSE;
}

void GtkWebViewImpl::on_page_process_ended(WebKitWebView *, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto *self = static_cast<GtkWebViewImpl *>(data);
    // The program's own doing (a view that goes) is no crash.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // What the window shows is a picture of the page: no script runs there,
    // so nothing may wait for its answer.
    self->page_gone_ = true;
    if (!self->settings().hooks.page_crashed) return;
    auto keep = self->core_.find(&self->owner_);
    self->settings().hooks.page_crashed(self->document_);
}

namespace {

// A page's dialog, answered when the user has: the page waits meanwhile.
struct PageDialog {
    ScriptDialogRef request;    // held until the page has its answer
    GtkWidget *entry = nullptr; // a prompt's
};

void answer_page_dialog(GtkDialog *dialog, gint response, gpointer data) {
    auto *page = static_cast<PageDialog *>(data);
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(page->request.get())) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(page->request.get(), ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Cancelled, the page gets null.
        if (ok) webkit_script_dialog_prompt_set_text(page->request.get(), gtk_entry_get_text(GTK_ENTRY(page->entry)));
        break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    }
    gtk_widget_destroy(GTK_WIDGET(dialog)); // answers the page (below)
}

} // namespace

gboolean GtkWebViewImpl::on_script_dialog(WebKitWebView *view, WebKitScriptDialog *request, gpointer data) {
    auto *self = static_cast<GtkWebViewImpl *>(data);
    const ShellConfig &config = self->core_.config();
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
    const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    GtkWidget *parent = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // The page's text as it is, never read as markup or a format.
    GtkWidget *dialog = gtk_message_dialog_new(
        GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        leaving ? config.leave_page_question.c_str() : webkit_script_dialog_get_message(request));
    // Named after the program, not after the page's address.
    gtk_window_set_title(GTK_WINDOW(dialog), config.product_name.c_str());
    auto *box = GTK_DIALOG(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        gtk_dialog_add_button(box, leaving ? config.stay_on_page_label.c_str() : g_dgettext("gtk30", "_Cancel"),
                              GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(box, leaving ? config.leave_page_label.c_str() : g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);
    auto *page = new PageDialog{ScriptDialogRef(webkit_script_dialog_ref(request))};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        page->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(page->entry), webkit_script_dialog_prompt_get_default_text(request));
        gtk_entry_set_activates_default(GTK_ENTRY(page->entry), TRUE);
        gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), page->entry, FALSE,
                           FALSE, 0);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(answer_page_dialog), page);
    // Answered, or gone with its window: the page goes on either way.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer data) {
                         std::unique_ptr<PageDialog> page(static_cast<PageDialog *>(data));
                         webkit_script_dialog_close(page->request.get());
                     }),
                     page);
    gtk_widget_show_all(dialog);
    return TRUE;
}

Result<void> GtkWebViewImpl::native_load(const Url &address) {
    webkit_web_view_load_uri(view_, address.href.c_str());
    return {};
}

Result<void> GtkWebViewImpl::native_evaluate(const std::string &script) {
    if (page_gone_) return fail("the page's process has ended");
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

Result<void> GtkWebViewImpl::native_set_background(Rgba c) {
    GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
    return {};
}

} // namespace bramolet::platform::gtk
