#pragma once
// The GTK backend's web view: the WebKitWebView inside a window, its
// top-level rules and the engine's signals that the program hears through
// its hooks (navigations, new windows, loads).

#include "platform/gtk/gobject.hpp"
#include "platform/initiator.hpp"
#include "platform/window.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace bramolet::platform::gtk {

class CoreGtk;
class GtkWindowImpl;

// The web view of one window. It lives inside its window (`owner`), whose
// settings carry the hooks and the top-level policy.
class GtkWebViewImpl final : public WebView {
public:
    GtkWebViewImpl(CoreGtk &core, GtkWindowImpl &owner, WebKitWebView *view);
    bool alive() const override { return view_ != nullptr; }
    WebKitWebView *get() const { return view_; }
    void forget() { view_ = nullptr; } // the widget is being destroyed

    void connect_signals();
    // Names this view's pages in the bridge's private world.
    void tag_bridge_world();

    // A pop-up's view follows its parent's rules: these are lent to it.
    static gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *, WebKitPolicyDecisionType, gpointer self);
    static gboolean on_load_failed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *, gpointer self);

protected:
    Result<void> native_evaluate(const std::string &script) override;
    Result<void> native_load(const Url &address) override;
    Result<Url> native_document_url() override;
    Result<void> native_set_background(Rgba colour) override;

private:
    CoreGtk &core_;
    GtkWindowImpl &owner_;
    const WindowSettings &settings() const; // the owner's
    WebKitWebView *view_;                   // owned by its GtkWindow
    // The view's address at a committed top-level load (the only moment it
    // is the shown document's, not a provisional one's).
    std::optional<Url> document_;
    bool page_gone_ = false; // its process ended, and no page has been shown since

    // A top-level load that failed for another reason than the policy.
    gboolean load_failed(WebKitWebView *view, const char *uri, const GError *error);
    static void on_page_process_ended(WebKitWebView *, WebKitWebProcessTerminationReason reason, gpointer self);
    // The page's alert, confirm, prompt and leave question, in a dialog of
    // the program's, named after it.
    static gboolean on_script_dialog(WebKitWebView *, WebKitScriptDialog *request, gpointer self);

    gboolean decide_navigation(WebKitWebView *view, WebKitPolicyDecision *decision);
    gboolean decide_response(WebKitWebView *view, WebKitPolicyDecision *decision);
    // Who asked for a blocked top-level load of `uri`, as far as a command
    // may come from it: nobody in a pop-up.
    std::optional<NavigationAction> command_source(WebKitWebView *view, const std::string &uri);
    static void on_load_changed(WebKitWebView *, WebKitLoadEvent, gpointer self);
    static GtkWidget *on_create(WebKitWebView *, WebKitNavigationAction *, gpointer self);
};

// Whether a view has shown a document yet (a committed load), for the rule
// that keeps blank pages out once it has.
void mark_document_shown(WebKitWebView *view);
[[nodiscard]] bool shows_a_document(WebKitWebView *view);

// The content rules that keep every top-level document outside the policy
// from loading (WebKit content-blocker JSON). Frames are not concerned.
std::string content_rules_json(const TopLevelPolicy &policy);

} // namespace bramolet::platform::gtk
