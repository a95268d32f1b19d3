#pragma once
// The Win32 backend's web view: the system's web engine (WebView2) in a
// window's client area, its top-level rules, the shell's own pages, the page
// bridge over web messages, downloads, pop-ups, permissions and crashes,
// each heard through the window's hooks as on every platform.

#include "platform/initiator.hpp"
#include "platform/win32/com-win32.hpp"
#include "platform/window.hpp"

#include <WebView2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::platform::win32 {

class CoreWin32;
class Win32Window;
class EdgePopup;

// The engine's loader, called by name: the SDK's static library is for
// another linker, and the DLL ships beside the program.
inline constexpr const wchar_t *engine_loader_file = L"WebView2Loader.dll";

// The class of the pop-ups' windows (registered with the core's).
inline constexpr const wchar_t *popup_class_name = L"Bramolet.Surgissante";

// One environment for the process: the loader and the engine it started,
// with the browsing data in the program's local (not roaming) folder.
class EdgeEngine {
public:
    ~EdgeEngine();
    // Made once, on the UI thread, waiting for the engine's answer. Where the
    // system lacks the engine, the user is told before this fails.
    static Result<std::shared_ptr<EdgeEngine>> start(CoreWin32 &core);
    ICoreWebView2Environment *environment() const { return environment_.get(); }
    CoreWin32 &core() const { return core_; }

    // The pop-ups open now, which end with the engine.
    std::vector<std::unique_ptr<EdgePopup>> popups;

private:
    EdgeEngine(CoreWin32 &core, HMODULE loader) : core_(core), loader_(loader) {}
    CoreWin32 &core_;
    HMODULE loader_;
    ComRef<ICoreWebView2Environment> environment_;
};

// A controller made in `window`'s client area, waiting for the engine.
Result<ComRef<ICoreWebView2Controller>> make_controller(EdgeEngine &engine, HWND window);

// The web view of one of the program's windows.
class EdgeView final : public WebView {
public:
    static Result<std::unique_ptr<EdgeView>> create(CoreWin32 &core, Win32Window &owner);
    ~EdgeView() override;
    EdgeView(const EdgeView &) = delete;
    EdgeView &operator=(const EdgeView &) = delete;

    bool alive() const override { return static_cast<bool>(view_); }
    // The window's client area changed, or the window shows or hides.
    void fit(const RECT &client);
    void set_visible(bool visible);
    // Loads the window's first page.
    void start(const std::string &url);
    // Before the window goes: the engine stops calling and lets go.
    void close();

    // What a pop-up opened from this view asks of its parent.
    bool judge_navigation(ICoreWebView2 *sender, ICoreWebView2NavigationStartingEventArgs *args);
    void download_starting(ICoreWebView2 *sender, ICoreWebView2DownloadStartingEventArgs *args);
    const std::string &label() const { return label_; }

protected:
    Result<void> native_evaluate(const std::string &script) override;
    Result<void> native_load(const Url &address) override;
    Result<Url> native_document_url() override;
    Result<void> native_set_background(Rgba colour) override;

private:
    EdgeView(CoreWin32 &core, Win32Window &owner, std::shared_ptr<EdgeEngine> engine);
    Result<void> attach();
    const WindowSettings &settings() const;

    HRESULT on_navigation_starting(ICoreWebView2 *sender, ICoreWebView2NavigationStartingEventArgs *args);
    HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs *args);
    HRESULT on_content_loading();
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs *args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs *args);
    HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs *args);
    HRESULT on_full_screen();
    // After the engine's own process ended: a new engine and view in the window.
    void recover();

    CoreWin32 &core_;
    Win32Window &owner_;
    std::string label_;
    std::shared_ptr<EdgeEngine> engine_;
    ComRef<ICoreWebView2Controller> controller_;
    ComRef<ICoreWebView2> view_;
    // Handlers hold this and find nothing once the view has closed.
    std::shared_ptr<EdgeView *> self_;
    RecentActions actions_;
    // The address of the document shown (the last that began to load its content).
    std::optional<Url> document_;
    bool page_gone_ = false; // its process ended, and no page has been shown since
};

// Subscribes a view (the window's or a pop-up's) to what every view of the
// program does alike: the shell's pages, the bridge, the trusted test
// certificate, the engine's settings. `label` is the window's ("" for a
// pop-up, whose bridge requests are refused).
Result<void> prepare_view(CoreWin32 &core, EdgeEngine &engine, ICoreWebView2 *view, const std::string &label,
                          const std::string &initialization_script);

// A pop-up that a page of the policy asked for and the program allowed:
// a window of its own whose view the engine fills (`args` waits for it),
// under the rules of its parent window (`parent_label`), which it finds by
// label since the parent may go first.
class EdgePopup {
public:
    static void open(EdgeEngine &engine, const std::string &parent_label,
                     ICoreWebView2NewWindowRequestedEventArgs *args, const NewWindowFeatures &features);
    ~EdgePopup();
    HWND handle() const { return window_; }
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    EdgePopup(EdgeEngine &engine, std::string parent_label) : engine_(engine), parent_(std::move(parent_label)) {}
    void attach(ICoreWebView2Controller *controller);

    EdgeEngine &engine_;
    std::string parent_;
    HWND window_ = nullptr;
    ComRef<ICoreWebView2Controller> controller_;
    ComRef<ICoreWebView2> view_;
    std::shared_ptr<EdgePopup *> self_ = std::make_shared<EdgePopup *>(this);
};

} // namespace bramolet::platform::win32
