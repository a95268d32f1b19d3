#pragma once
// The GTK backend's application core: the GLib main loop, the web context
// shared by every view, and the page bridge.

#include "platform/core.hpp"
#include "platform/gtk/webkit-refs.hpp"
#include "platform/gtk/window-gtk.hpp"
#include "platform/initiator.hpp"
#include "platform/painting.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bramolet::platform::gtk {

class CoreGtk final : public Core {
public:
    explicit CoreGtk(std::shared_ptr<AppShared> shared);
    ~CoreGtk() override;

    Result<void> init();

    void post(std::function<void()> work) override;
    bool on_ui_thread() const override;

    // For tests that drive the engine in-process: runs the loop until
    // `done` holds or the time runs out; false on time-out.
    bool run_until(const std::function<bool()> &done, int timeout_ms);

    // Window plumbing.
    std::shared_ptr<GtkWindowImpl> window_of_view(WebKitWebView *view);
    GtkWidget *open_popup(GtkWindowImpl &parent, WebKitWebView *related, const std::string &uri);
    // The label of the window whose hooks serve this view: its own, or a
    // pop-up's parent's; empty when none.
    std::string hook_window_of(WebKitWebView *view);
    void bridge_message(JSCValue *value, WebKitScriptMessageReply *reply);
    void theme_changed();

    RecentActions &recent_actions() { return recent_actions_; }

    // The bridge's private script world, and its message handler there.
    static constexpr const char *bridge_world = "bramolet";
    // A pop-up's view holds its parent's label under this key.
    static constexpr const char *popup_parent_key = "bramolet-parent";
    WebKitWebContext *web_context() const { return context_.get(); }
    // How views paint, decided once (forced, or from the display's GL).
    Painting painting();

private:
    Result<std::shared_ptr<Window>> make_window(WindowSettings settings) override;
    void show_window(Window &window) override;
    void destroy_window(Window &window) override;
    void run_loop() override;
    void quit_loop() override;
    void after_components_ended() override;

    GThread *ui_thread_ = nullptr;
    // Released in reverse: the rules, the scripts' manager, the context, the loop.
    GMainLoopRef loop_;
    GRef<WebKitWebContext> context_;
    GRef<WebKitUserContentManager> content_;
    ContentFilterRef filter_;
    RecentActions recent_actions_;
    std::vector<GtkWidget *> popups_; // their GtkWindows, until destroyed
    std::filesystem::path cache_dir_;
    std::string filter_key_;
    std::optional<Painting> painting_;
    guint session_end_source_ = 0; // SIGTERM, heard in the loop

    struct PendingFilter;
    std::unique_ptr<PendingFilter> start_filter(const TopLevelPolicy &policy);
    Result<void> finish_filter(std::unique_ptr<PendingFilter> pending);
    // The program's cache folder: the engine's network cache, the rules.
    std::string program_cache() const;
};

} // namespace bramolet::platform::gtk
