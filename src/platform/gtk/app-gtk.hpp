#pragma once
// The GTK backend's application core: the GLib main loop, the web context
// shared by every view, and the page bridge.

#include "platform/app.hpp"
#include "platform/exit_state.hpp"
#include "platform/gtk/gobject.hpp"
#include "platform/gtk/window-gtk.hpp"
#include "platform/initiator.hpp"
#include "platform/painting.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace bramolet::platform::gtk {

// Points the program's processes at a cache folder of their own, inside the
// program's folder of the user's cache folder; returns that program folder
// and the user's value of the variable; fails when that folder cannot be
// made. Call it once, before anything of GLib reads the cache folder.
Result<std::pair<std::filesystem::path, UserEnvironment>> take_own_cache_folder(const std::string &identifier);

class CoreGtk final : public AppCore, public ExitState {
public:
    explicit CoreGtk(std::shared_ptr<AppShared> shared);
    ~CoreGtk() override;

    Result<void> init();

    std::shared_ptr<Window> window(std::string_view label) override;
    Result<std::shared_ptr<Window>> create_window(WindowSettings settings) override;
    void post(std::function<void()> work) override;
    void spawn(std::function<void()> work) override;
    void exit(int code) override;
    void restart(std::vector<std::string> arguments) override;
    bool on_ui_thread() const override;
    bool exiting() const override { return exit_asked_.load(); }
    [[noreturn]] void run() override;

    // For tests that drive the engine in-process: runs the loop until
    // `done` holds or the time runs out; false on time-out.
    bool run_until(const std::function<bool()> &done, int timeout_ms);
    // Runs the set-up hook as the loop would when it starts.
    Result<void> run_setup();

    App app() const { return App(shared_.lock()); }
    const ShellConfig &config() const { return config_; }

    // Window plumbing.
    void window_closing(GtkWindowImpl &window);
    void window_destroyed(GtkWindowImpl &window);
    std::shared_ptr<GtkWindowImpl> find(GtkWindowImpl *raw);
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
    WebKitWebContext *web_context() const { return context_; }
    // How views paint, decided once (forced, or from the display's GL).
    Painting painting();
    // The code of the last exit request, if any (tests drive the loop themselves).
    std::optional<int> exit_requested() const {
        return exit_asked_ ? std::optional<int>(exit_code_.load()) : std::nullopt;
    }

private:
    std::weak_ptr<AppShared> shared_;
    const ShellConfig &config_;
    std::vector<std::shared_ptr<Component>> components_;
    GThread *ui_thread_ = nullptr;
    GMainLoop *loop_ = nullptr;
    WebKitWebContext *context_ = nullptr;
    WebKitUserContentManager *content_ = nullptr;
    WebKitUserContentFilter *filter_ = nullptr;
    std::vector<std::shared_ptr<GtkWindowImpl>> windows_;
    RecentActions recent_actions_;
    std::vector<GtkWidget *> popups_; // their GtkWindows, until destroyed
    std::atomic<int> exit_code_{0};
    std::atomic<bool> restart_{false};
    std::vector<std::string> restart_arguments_; // set before the loop is asked to end
    std::atomic<bool> exit_asked_{false};
    bool quitting_ = false;
    std::filesystem::path cache_dir_;
    std::string filter_key_;
    std::optional<Painting> painting_;

    struct PendingFilter;
    std::unique_ptr<PendingFilter> start_filter(const TopLevelPolicy &policy);
    Result<void> finish_filter(std::unique_ptr<PendingFilter> pending);
    // The program's cache folder: the engine's network cache, the rules.
    std::string program_cache() const;
    void finish();
};

} // namespace bramolet::platform::gtk
