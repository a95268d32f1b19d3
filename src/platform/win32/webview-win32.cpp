/*
 * Hosts the WebView2 engine in Win32 windows and puts the program's policy between the engine and
 * its pages. An environment is started once its loader library is in, a controller and view are
 * made from it, and event handlers are added before the first address is loaded. Navigations, new
 * windows, permissions and downloads then arrive as callbacks and are answered through the event's
 * arguments, by the owning window's settings and hooks. Pop-ups pass their navigations and
 * downloads to the parent's view. Callbacks reach a view or pop-up through a shared cell, set to
 * null before its controller is closed.
 */
#include "platform/win32/webview-win32.hpp"

#include "platform/assets.hpp"
#include "platform/bridge_dispatch.hpp"
#include "platform/bridge_scripts.hpp"
#include "platform/downloads.hpp"
#include "platform/facts.hpp"
#include "platform/message_box.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/app-win32.hpp"
#include "platform/win32/window-win32.hpp"

#include <shlwapi.h>

#include <span>

namespace bramolet::platform::win32 {

namespace {

// How long the engine may take to start, or to make a view, before the
// window is given up: a first start on a slow disk takes seconds.
constexpr int engine_wait_ms = 60000;

// What a handler of an engine's asynchronous creation receives, kept apart
// from the waiting frame: an answer after the wait gave up finds it still.
template <class T> struct Pending {
    // Empty until the handler has run. The waits test for a value and not for success, so a
    // failure ends them as well.
    std::optional<HRESULT> result;
    // Holds a reference of its own, since the handler is only lent the object. Null after a
    // failure.
    ComRef<T> made;
};

// The cast keeps the bits, so an HRESULT can go through the same formatter as GetLastError codes:
// -2147024894 becomes 0x80070002.
std::string hresult_text(const char *what, HRESULT result) {
    return error_text(what, static_cast<DWORD>(result));
}

// A request header, or "" when the request has none.
std::string header(ICoreWebView2HttpRequestHeaders *headers, const wchar_t *name) {
    // Callers ignore a failed get_Headers and pass what they have, so null is an expected input.
    if (!headers) return {};
    BOOL present = FALSE;
    if (FAILED(headers->Contains(name, &present)) || !present) return {};
    LPWSTR value = nullptr;
    if (FAILED(headers->GetHeader(name, &value))) return {};
    return take_text(value);
}

// The address of the document the view shows now, or "" without a view or an answer. During a
// navigation's starting event this is still the page being left.
std::string source_of(ICoreWebView2 *view) {
    LPWSTR source = nullptr;
    if (!view || FAILED(view->get_Source(&source))) return {};
    return take_text(source);
}

// The engine's structure begins with alpha, hence the order of the fields. Alpha 127 gives 0 and
// alpha 128 gives 255; the colour parts pass unchanged.
COREWEBVIEW2_COLOR engine_colour(Rgba colour) {
    // The engine paints opaque or not at all.
    return {static_cast<BYTE>(colour.a < 128 ? 0 : 255), colour.r, colour.g, colour.b};
}

// The certificate text as the build carries it, line ends and trailing
// blanks aside.
std::string plain_pem(std::string_view pem) {
    // Carriage returns go first, so that a final "\r\n" is seen as a plain line end by the
    // trimming below. "A\r\nB\r\n" becomes "A\nB": line ends inside the text stay, and two texts
    // wrapped at different widths still differ.
    std::string out;
    for (char c : pem)
        if (c != '\r') out += c;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Answers one request for the shell's own pages out of the assets built into the program: 403 for
// a requester that may not have them, 404 for an unknown path, otherwise the bytes. The answer is
// made and set before the event returns, so no deferral is taken.
void serve_local_page(CoreWin32 &core, ICoreWebView2Environment *environment,
                      ICoreWebView2WebResourceRequestedEventArgs *args) {
    const ShellConfig &config = core.config();
    ComRef<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    LPWSTR raw = nullptr;
    if (FAILED(request->get_Uri(&raw))) return;
    // Empty when the address does not parse, which the check below turns into a 403.
    const auto url = parse_url(take_text(raw));
    ComRef<ICoreWebView2HttpRequestHeaders> headers;
    (void)request->get_Headers(headers.put());
    // The origin without a path, which the request's headers are compared with.
    const std::string local = local_asset_url(config.local_assets, "");
    // Makes a response and hands it to the event. The body may be null, as for the two refusals,
    // and an empty head means no headers. The lambda captures by reference, so it must not outlive
    // this call.
    const auto respond = [&](IStream *body, int status, const wchar_t *reason, const std::string &head) {
        ComRef<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(environment->CreateWebResourceResponse(body, status, reason, wide_of_utf8(head).c_str(),
                                                             response.put())))
            (void)args->put_Response(response.get());
    };
    // The engine lets any page ask for this origin: another site's requests
    // get nothing of the shell's pages.
    if (!url || url->host != config.local_assets.host ||
        !local_asset_request_allowed(local, header(headers.get(), L"Sec-Fetch-Site"), header(headers.get(), L"Origin"),
                                     header(headers.get(), L"Referer"))) {
        respond(nullptr, 403, L"Forbidden", "");
        return;
    }
    // Looked up only after the origin check, so a refused requester gets the same 403 whether the
    // path exists or not.
    const EmbeddedAsset *asset = find_embedded_asset(std::span(config.assets, config.asset_count), url->path);
    if (!asset) {
        respond(nullptr, 404, L"Not Found", "");
        return;
    }
    // SHCreateMemStream copies the bytes and returns a reference that belongs to the caller, so it
    // is adopted; borrowing would leave one reference too many. It returns null when it has no
    // memory.
    ComRef<IStream> body = ComRef<IStream>::adopt(::SHCreateMemStream(
        reinterpret_cast<const BYTE *>(asset->bytes.data()), static_cast<UINT>(asset->bytes.size())));
    if (!body) return;
    // Header lines are parted by "\r\n" with none after the last. An asset of 512 bytes ends the
    // block with "Content-Length: 512".
    respond(body.get(), 200, L"OK",
            "Content-Type: " + content_type_of(*asset) + "\r\nContent-Length: " + std::to_string(asset->bytes.size()));
}

// Only the top document's messages come here (frames' go to frame objects
// that the shell never hears); the engine says which document posted.
void answer_message(CoreWin32 &core, const std::string &label, ICoreWebView2 *sender,
                    ICoreWebView2WebMessageReceivedEventArgs *args) {
    LPWSTR source = nullptr, text = nullptr;
    if (FAILED(args->get_Source(&source))) return;
    // Turned into a string, and its buffer freed, before the next call that can return early.
    const std::string page = take_text(source);
    if (FAILED(args->TryGetWebMessageAsString(&text))) return; // not a text: no request of ours
    // The bridge gets the posting document's address along with the window's label, so it can
    // decide by both. An empty result posts nothing back. The answer goes to the sender, the view
    // whose page asked.
    const auto answer = answer_bridge_message(core.app(), take_text(text), page, label);
    if (answer) (void)sender->PostWebMessageAsJson(wide_of_utf8(*answer).c_str());
}

// Lets a load go on despite a certificate error when the host is the configured one and the
// server's certificate equals the configured text. In all other cases the action is left as the
// engine set it.
void judge_certificate(CoreWin32 &core, ICoreWebView2ServerCertificateErrorDetectedEventArgs *args) {
    const ShellConfig &config = core.config();
    LPWSTR raw = nullptr;
    if (FAILED(args->get_RequestUri(&raw))) return;
    // The host is checked before the certificate is fetched: the same certificate on another host
    // changes nothing.
    const auto url = parse_url(take_text(raw));
    ComRef<ICoreWebView2Certificate> certificate;
    LPWSTR pem = nullptr;
    if (!url || url->host != config.trusted_certificate_host ||
        FAILED(args->get_ServerCertificate(certificate.put())) || !certificate ||
        FAILED(certificate->ToPemEncoding(&pem)))
        return; // the engine's own answer: the load fails
    // Both sides go through plain_pem, so line ends and final blanks make no difference. What
    // remains must match character for character.
    if (plain_pem(take_text(pem)) == plain_pem(config.trusted_certificate_pem))
        (void)args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
}

// Names the permissions that the program can be asked about. A kind without a counterpart gives
// nothing, and on_permission denies it without asking.
std::optional<PermissionKind> permission_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
        return PermissionKind::Microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
        return PermissionKind::Camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
        return PermissionKind::Geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
        return PermissionKind::Notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
        return PermissionKind::ClipboardRead;
    default:
        return std::nullopt;
    }
}

// One download, followed from the engine's first question to its end, told
// to the hook of the window named `label` (a pop-up's parent's).
struct FollowedDownload {
    // A plain pointer: the core must outlive the engine's reports on the download.
    CoreWin32 *core;
    // The window is kept by name and looked up again for each event, since it can close while the
    // download runs.
    std::string label;
    DownloadRequest request;
    // Filled from the reservation until the download ends. Being empty also marks a download whose
    // end has been dealt with.
    std::optional<ReservedDownload> reserved;
};

// Tells the window's hook of an event and returns its decision. Callers use the decision for
// Requested alone. When the window is gone or has no hook, the result is a default-made
// DownloadDecision.
DownloadDecision ask(FollowedDownload &download, DownloadEvent event) {
    auto window = std::dynamic_pointer_cast<Win32Window>(download.core->window(download.label));
    if (!window || !window->settings().hooks.download) return {};
    // The final path, not the partial one the engine writes to. It is empty for Requested, and for
    // Failed too, since the callers hold no reservation at that point.
    const std::string path = download.reserved ? utf8_of(download.reserved->final_path) : std::string();
    return window->settings().hooks.download(event, download.request, path);
}

} // namespace

// The order matters: pop-ups close their controllers first, then the environment is released, and
// the library goes last, because the objects before it run its code. A pop-up's destructor
// detaches its window from the object, so that destroying the window does not erase from the list
// being cleared.
EdgeEngine::~EdgeEngine() {
    popups.clear();
    environment_.reset();
    if (loader_) ::FreeLibrary(loader_);
}

// Loads the engine's loader from the program's own folder, asks it for an environment and runs the
// core until the answer comes or the time is up. Failure is returned as an error, and the
// half-made engine then frees the library in its destructor.
Result<std::shared_ptr<EdgeEngine>> EdgeEngine::start(CoreWin32 &core) {
    const std::filesystem::path loader_path = this_program_file().parent_path() / engine_loader_file;
    // By its full path only: never a DLL of that name found elsewhere.
    const HMODULE loader = ::LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // GetLastError holds the reason only until another system call replaces it.
    if (!loader) return fail(error_text("LoadLibraryExW " + utf8_of(loader_path), ::GetLastError()));
    // Owned from here on, so that each return below unloads the library through the destructor.
    std::shared_ptr<EdgeEngine> engine(new EdgeEngine(core, loader));
    using Create = HRESULT(STDAPICALLTYPE *)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions *,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler *);
    // The step through void * avoids a compiler warning about casts between unlike function types.
    // The signature in Create has to match the exported function exactly, as nothing checks it.
    const auto create = reinterpret_cast<Create>(
        reinterpret_cast<void *>(::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) return fail(error_text("GetProcAddress CreateCoreWebView2EnvironmentWithOptions", ::GetLastError()));

    // Shared with the handler by value. If the wait below gives up and this frame is left, a late
    // answer writes to memory that the handler still keeps alive.
    auto pending = std::make_shared<Pending<ICoreWebView2Environment>>();
    auto done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [pending](HRESULT result, ICoreWebView2Environment *made) {
            pending->result = result;
            // The engine lends the object for the length of the call, so a reference is added to
            // keep it.
            pending->made = ComRef<ICoreWebView2Environment>::borrow(made);
            return S_OK;
        });
    // The system's engine (no private copy named), its data beside the
    // program's other local data, not in the roaming profile.
    const std::filesystem::path data = core.app().paths().cache_dir / L"EBWebView";
    HRESULT result = create(nullptr, data.empty() ? nullptr : data.c_str(), nullptr, done.get());
    // Success here means that the creation has begun. How it ended comes through the handler, and
    // its result then replaces the call's own. If the call itself failed, no answer is waited for.
    if (SUCCEEDED(result)) {
        if (!core.run_until([&] { return pending->result.has_value(); }, engine_wait_ms))
            return fail("the web engine did not answer");
        // The call's failure and the handler's meet in one variable, so the checks below cover
        // both.
        result = *pending->result;
    }
    // A missing engine is told apart from other failures because the user can do something about
    // it. With a notice configured, it is shown in a system box first, and the Error returned
    // after it carries true.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        const ShellConfig &config = core.config();
        if (config.engine_missing_notice.empty()) return fail("the web engine is not installed");
        show_error_box(config.product_name, config.engine_missing_notice);
        return std::unexpected(Error{"the web engine is not installed", true});
    }
    // Success with a null object counts as a failure too.
    if (FAILED(result) || !pending->made) return fail(hresult_text("the web engine did not start", result));
    engine->environment_ = pending->made;
    return engine;
}

// Makes the engine's controller for a window and waits for it in the way that EdgeEngine::start
// waits for the environment. Events of the core can run during the wait, so callers must be ready
// for state that changes across this call.
Result<ComRef<ICoreWebView2Controller>> make_controller(EdgeEngine &engine, HWND window) {
    auto pending = std::make_shared<Pending<ICoreWebView2Controller>>();
    auto done = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [pending](HRESULT result, ICoreWebView2Controller *made) {
            pending->result = result;
            pending->made = ComRef<ICoreWebView2Controller>::borrow(made);
            return S_OK;
        });
    // As with the environment, the returned code says whether the work began, and the handler says
    // how it ended.
    HRESULT result = engine.environment()->CreateCoreWebView2Controller(window, done.get());
    if (SUCCEEDED(result)) {
        if (!engine.core().run_until([&] { return pending->result.has_value(); }, engine_wait_ms))
            return fail("the web engine made no view in time");
        result = *pending->result;
    }
    // Reached after an immediate failure, after a reported one, and after success without an
    // object.
    if (FAILED(result) || !pending->made) return fail(hresult_text("the web engine made no view", result));
    return pending->made;
}

// The part of the setup that windows and pop-ups share: settings, page scripts, the shell's own
// pages, the message bridge and certificate errors. It has to run before the view's first
// navigation, since a document created script runs in documents made after it was added. The label
// goes into the message handler and says on whose behalf the bridge is asked; the core must
// outlive the view, as the handlers hold it by reference.
Result<void> prepare_view(CoreWin32 &core, EdgeEngine &engine, ICoreWebView2 *view, const std::string &label,
                          const std::string &initialization_script) {
    const ShellConfig &config = core.config();
    ComRef<ICoreWebView2Settings> settings;
    if (FAILED(view->get_Settings(settings.put())) || !settings) return fail("the web view has no settings");
    (void)settings->put_AreDevToolsEnabled(config.developer_tools ? TRUE : FALSE);
    (void)settings->put_IsStatusBarEnabled(FALSE);

    // This engine runs such scripts in every frame: each returns at once
    // outside the top one, whose check no frame of another origin can fool.
    std::vector<std::string> scripts{"if (window === window.top) " + bridge_page_script(),
                                     bridge_message_world_script()};
    // Added last, after the bridge's two scripts. The check is wrapped in braces with line breaks
    // around the text, so that it covers the whole script and a final "//" comment cannot swallow
    // the closing brace.
    if (!initialization_script.empty())
        scripts.push_back("if (window === window.top) {\n" + initialization_script + "\n}");
    // A refused script is fatal, unlike the two settings above, whose results are ignored: without
    // its scripts a page would have no working bridge.
    for (const auto &script : scripts)
        if (FAILED(view->AddScriptToExecuteOnDocumentCreated(wide_of_utf8(script).c_str(), nullptr)))
            return fail("the web view refused a script");

    // The shell's own pages, from the program's file.
    const std::wstring filter = wide_of_utf8(local_asset_url(config.local_assets, "/*"));
    // Without this filter the engine raises no WebResourceRequested event, and serve_local_page
    // would never be called.
    if (FAILED(view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
        return fail("the web view cannot serve the shell's pages");
    // Overwritten by each registration below. No handler is ever removed, so the tokens are not
    // needed again.
    EventRegistrationToken token;
    // The handler keeps a counted reference, as it needs the environment to make responses
    // whenever a request comes.
    ComRef<ICoreWebView2Environment> environment = ComRef<ICoreWebView2Environment>::borrow(engine.environment());
    (void)view->add_WebResourceRequested(
        handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [&core, environment](ICoreWebView2 *, ICoreWebView2WebResourceRequestedEventArgs *args) {
                serve_local_page(core, environment.get(), args);
                return S_OK;
            })
            .get(),
        &token);
    (void)view->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [&core, label](ICoreWebView2 *sender, ICoreWebView2WebMessageReceivedEventArgs *args) {
                answer_message(core, label, sender, args);
                return S_OK;
            })
            .get(),
        &token);
    // Only a build that carries a test certificate hears certificate errors.
    if (!config.trusted_certificate_pem.empty()) {
        // An engine without this interface reports no certificate errors here, and such loads keep
        // the engine's own outcome. Borrowed, because the caller keeps the reference behind view.
        auto view14 = ComRef<ICoreWebView2>::borrow(view).query<ICoreWebView2_14>(IID_ICoreWebView2_14);
        if (view14)
            (void)view14->add_ServerCertificateErrorDetected(
                handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
                    IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                    [&core](ICoreWebView2 *, ICoreWebView2ServerCertificateErrorDetectedEventArgs *args) {
                        judge_certificate(core, args);
                        return S_OK;
                    })
                    .get(),
                &token);
    }
    return {};
}

// The cell self_ holds this object's address, and handlers keep weak references to the cell. They
// can thus tell a closed view from a live one without owning it.
EdgeView::EdgeView(CoreWin32 &core, Win32Window &owner, std::shared_ptr<EdgeEngine> engine)
    : core_(core), owner_(owner), label_(owner.label()), engine_(std::move(engine)),
      self_(std::make_shared<EdgeView *>(this)) {}

// Closing clears the cell, so a callback that comes after the destructor finds null and not a dead
// object.
EdgeView::~EdgeView() {
    close();
}

// Read afresh from the window at each use; the view keeps no copy.
const WindowSettings &EdgeView::settings() const {
    return owner_.settings();
}

// Builds a view in steps, each of which needs the one before: engine, controller, view, handlers.
// The caller gets either a view that is ready for start() or an error. Once the object exists, a
// failing return destroys it, and its destructor closes the controller.
Result<std::unique_ptr<EdgeView>> EdgeView::create(CoreWin32 &core, Win32Window &owner) {
    auto engine = core.engine();
    if (!engine) return std::unexpected(engine.error());
    auto controller = make_controller(**engine, owner.handle());
    if (!controller) return std::unexpected(controller.error());
    std::unique_ptr<EdgeView> view(new EdgeView(core, owner, *engine));
    // Stored before the view is asked for, so that a failure on the next line still closes the
    // controller.
    view->controller_ = *controller;
    if (FAILED(view->controller_->get_CoreWebView2(view->view_.put())) || !view->view_)
        return fail("the web engine's controller has no view");
    // Handlers are in place before the view is handed out, so the first navigation already goes
    // through the policy.
    if (auto attached = view->attach(); !attached) return std::unexpected(attached.error());
    return view;
}

// Connects the engine's events to this object. Called by create() and again by recover(), each
// time for a fresh view and with a cell that holds this object's address. Background and file drop
// are extras whose failure is ignored; a failed prepare_view ends the setup.
Result<void> EdgeView::attach() {
    if (auto prepared = prepare_view(core_, *engine_, view_.get(), label_, settings().initialization_script); !prepared)
        return prepared;
    (void)native_set_background(settings().background);
    // Files dropped from the file manager reach the page, which takes them
    // through its own drag and drop.
    if (auto controller4 = controller_.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4))
        (void)controller4->put_AllowExternalDrop(TRUE);

    // Each event goes to this view while it lives; once it has closed, the
    // engine's late calls find nothing.
    const std::weak_ptr<EdgeView *> self = self_;
    // H, the handler interface, cannot be deduced from the arguments, which is why the calls below
    // name it in the spelled-out template operator() form. Each inner function gets the live view
    // first, then the engine's own arguments.
    const auto to_view = [self]<class H>(const IID &iid, auto call) {
        return handler<H>(iid, [self, call](auto... args) {
            // Holding the cell keeps the cell itself in memory for the call, even if recover()
            // replaces self_ meanwhile. It does not keep the view alive: the methods guard against
            // that with core_.find.
            auto live = self.lock();
            return live && *live ? call(**live, args...) : S_OK;
        });
    };
    EventRegistrationToken token;
    (void)view_->add_NavigationStarting(
        to_view
            .template operator()<ICoreWebView2NavigationStartingEventHandler>(
                IID_ICoreWebView2NavigationStartingEventHandler,
                [](EdgeView &v, ICoreWebView2 *sender, ICoreWebView2NavigationStartingEventArgs *args) {
                    return v.on_navigation_starting(sender, args);
                })
            .get(),
        &token);
    (void)view_->add_ContentLoading(to_view
                                        .template operator()<ICoreWebView2ContentLoadingEventHandler>(
                                            IID_ICoreWebView2ContentLoadingEventHandler,
                                            [](EdgeView &v, ICoreWebView2 *, ICoreWebView2ContentLoadingEventArgs *) {
                                                return v.on_content_loading();
                                            })
                                        .get(),
                                    &token);
    (void)view_->add_NavigationCompleted(
        to_view
            .template operator()<ICoreWebView2NavigationCompletedEventHandler>(
                IID_ICoreWebView2NavigationCompletedEventHandler,
                [](EdgeView &v, ICoreWebView2 *, ICoreWebView2NavigationCompletedEventArgs *args) {
                    return v.on_navigation_completed(args);
                })
            .get(),
        &token);
    (void)view_->add_NewWindowRequested(
        to_view
            .template operator()<ICoreWebView2NewWindowRequestedEventHandler>(
                IID_ICoreWebView2NewWindowRequestedEventHandler,
                [](EdgeView &v, ICoreWebView2 *, ICoreWebView2NewWindowRequestedEventArgs *args) {
                    return v.on_new_window(args);
                })
            .get(),
        &token);
    (void)view_->add_ProcessFailed(to_view
                                       .template operator()<ICoreWebView2ProcessFailedEventHandler>(
                                           IID_ICoreWebView2ProcessFailedEventHandler,
                                           [](EdgeView &v, ICoreWebView2 *, ICoreWebView2ProcessFailedEventArgs *args) {
                                               return v.on_process_failed(args);
                                           })
                                       .get(),
                                   &token);
    (void)view_->add_PermissionRequested(
        to_view
            .template operator()<ICoreWebView2PermissionRequestedEventHandler>(
                IID_ICoreWebView2PermissionRequestedEventHandler,
                [](EdgeView &v, ICoreWebView2 *, ICoreWebView2PermissionRequestedEventArgs *args) {
                    return v.on_permission(args);
                })
            .get(),
        &token);
    (void)view_->add_ContainsFullScreenElementChanged(
        to_view
            .template operator()<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                [](EdgeView &v, ICoreWebView2 *, IUnknown *) { return v.on_full_screen(); })
            .get(),
        &token);
    // Download events came with a later interface. An engine without it keeps its own handling of
    // downloads.
    if (auto view4 = view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4))
        (void)view4->add_DownloadStarting(
            to_view
                .template operator()<ICoreWebView2DownloadStartingEventHandler>(
                    IID_ICoreWebView2DownloadStartingEventHandler,
                    [](EdgeView &v, ICoreWebView2 *sender, ICoreWebView2DownloadStartingEventArgs *args) {
                        v.download_starting(sender, args);
                        return S_OK;
                    })
                .get(),
            &token);
    return {};
}

// Does nothing while there is no controller, as after close() or a recovery that failed. The
// rectangle is in the window's client coordinates.
void EdgeView::fit(const RECT &client) {
    if (controller_) (void)controller_->put_Bounds(client);
}

void EdgeView::set_visible(bool visible) {
    if (controller_) (void)controller_->put_IsVisible(visible ? TRUE : FALSE);
}

// A refused address is not reported here; native_load is the variant that returns an error.
void EdgeView::start(const std::string &url) {
    if (view_) (void)view_->Navigate(wide_of_utf8(url).c_str());
}

void EdgeView::close() {
    // Cleared before the controller closes, so that events raised by the closing itself no longer
    // reach this object. After that the references are dropped. A second call finds them null and
    // changes nothing, which lets the destructor call this after an earlier close.
    if (self_) *self_ = nullptr;
    if (controller_) (void)controller_->Close();
    view_.reset();
    controller_.reset();
}

// Reports a started load to the program, but only when the policy let the navigation through, so a
// refused address never appears as Started.
HRESULT EdgeView::on_navigation_starting(ICoreWebView2 *sender, ICoreWebView2NavigationStartingEventArgs *args) {
    // Held until the method returns, across the hook, which is the program's code and may close
    // this window.
    auto keep = core_.find(&owner_);
    if (judge_navigation(sender, args) && settings().hooks.page_load) {
        LPWSTR raw = nullptr;
        if (SUCCEEDED(args->get_Uri(&raw)))
            if (auto url = parse_url(take_text(raw))) settings().hooks.page_load(PageLoad::Started, *url);
    }
    return S_OK;
}

// Decides whether a navigation goes on, and cancels it through args if not. True means it goes on.
// Pop-ups call this on their parent's view with their own sender, so the code compares sender with
// view_ before it uses anything that belongs to the main view.
bool EdgeView::judge_navigation(ICoreWebView2 *sender, ICoreWebView2NavigationStartingEventArgs *args) {
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw))) return false;
    const std::string uri = take_text(raw);
    BOOL user = FALSE;
    (void)args->get_IsUserInitiated(&user);
    ComRef<ICoreWebView2HttpRequestHeaders> headers;
    (void)args->get_RequestHeaders(headers.put());
    std::string referrer = header(headers.get(), L"Referer");
    const std::string fetch_site = header(headers.get(), L"Sec-Fetch-Site");
    // No referrer comes from the shell's own pages nor from a view's first
    // blank page, which only the shell or a pop-up's opener can script.
    const std::string current = source_of(sender);
    // A Referer header, when there is one, wins. Without it, a current page at "about:blank" gives
    // the referrer "about:blank", while a page of some other site leaves it empty, so the checks
    // below see that the origin is unknown.
    if (referrer.empty() &&
        (current.starts_with(local_asset_url(core_.config().local_assets, "/")) || current == "about:blank"))
        referrer = current;
    const bool main_view = sender == view_.get();
    // The engine tells no link from a script's navigation: a click counts.
    const NavigationAction action{sender, uri, user != FALSE, referrer, user != FALSE};
    // Noted before any decision: if the response turns out to be a download, download_starting
    // finds the action by the same sender and address and learns the referrer and the click from
    // it.
    actions_.note(action);

    // Returns false so that a refusal is a single statement. The last use below ignores the value,
    // because the hook still has to be called.
    const auto refuse = [&] {
        (void)args->put_Cancel(TRUE);
        return false;
    };
    const auto url = parse_url(uri);
    // An address that does not parse cannot be judged, so it is not loaded.
    if (!url) return refuse();
    const TopLevelPolicy &policy = settings().top_level;
    // The main view remembers its document from on_content_loading. A pop-up has no such record
    // here, so its current address stands in: "" and "about:blank" count as no document yet.
    const bool shows_a_document = main_view ? document_.has_value() : !current.empty() && current != "about:blank";
    if (url->scheme == "about" && url->path == "blank" && !blank_page_allowed(shows_a_document, action))
        return refuse();
    // Addresses that the policy shows by itself end here, either loaded or refused. The navigation
    // hook hears just of the others.
    if (shown_without_asking(policy, *url)) {
        // Where the engine says who asked for the document, a frame of
        // another origin does not get to replace the site's page.
        if (top_level_document_allowed(policy, fetch_site, action)) return true;
        return refuse();
    }
    // Stopped before any request leaves; the program decides what becomes
    // of it (the browser, a command). A pop-up sends no command of its own.
    refuse();
    // A pop-up's action is replaced by nothing, so command_allowed can tell it from the main
    // view's. The hook's answer is ignored, as the navigation is already cancelled.
    if (settings().hooks.navigation && command_allowed(policy, *url, main_view ? std::optional(action) : std::nullopt))
        (void)settings().hooks.navigation(*url);
    return false;
}

// Runs when the engine begins to load a new document's content, and not when the navigation
// starts: a navigation that is refused, or becomes a download, leaves document_ as it was.
HRESULT EdgeView::on_content_loading() {
    // The document changes here: its address is the one shown from now on.
    document_ = parse_url(source_of(view_.get()));
    // A loading document shows that a process runs the page again, so scripts are accepted once
    // more.
    page_gone_ = false;
    return S_OK;
}

// Ends in one of three ways: silence for a cancelled navigation, load_failed for an error the
// program takes over, or page_load with Finished. An error that load_failed does not take, by
// returning false or by being unset, is reported as Finished too.
HRESULT EdgeView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs *args) {
    auto keep = core_.find(&owner_);
    BOOL success = FALSE;
    (void)args->get_IsSuccess(&success);
    // Starts as unknown, so a failed query is not mistaken for a cancelled navigation.
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    (void)args->get_WebErrorStatus(&status);
    // Stopped by the policy or by the next navigation: nothing loaded.
    if (!success && status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
    const auto url = parse_url(source_of(view_.get()));
    if (!url) return S_OK;
    if (!success && settings().hooks.load_failed && settings().hooks.load_failed(*url)) return S_OK;
    if (settings().hooks.page_load) settings().hooks.page_load(PageLoad::Finished, *url);
    return S_OK;
}

// Handles a page's wish for another window. The program's hook is asked first, with the address
// and the wanted place and size; if it answers Allow, the asking frame must also pass
// popup_allowed before a pop-up is made. Each other way out leaves the page without a window.
HRESULT EdgeView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs *args) {
    auto keep = core_.find(&owner_);
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw))) return S_OK;
    const std::string uri = take_text(raw);
    // Whatever follows, the engine opens no window of its own.
    (void)args->put_Handled(TRUE);
    // window.open() without an address gives an empty one, which stands for the blank page.
    const auto url = parse_url(uri.empty() ? "about:blank" : uri);
    if (!url || !settings().hooks.new_window) return S_OK;
    NewWindowFeatures features;
    ComRef<ICoreWebView2WindowFeatures> asked;
    // The features are optional: a value the page did not ask for stays unset, and EdgePopup::open
    // puts in its default. A request for a size of 500 by 400 alone sets width and height and
    // leaves x and y empty.
    if (SUCCEEDED(args->get_WindowFeatures(asked.put())) && asked) {
        BOOL has = FALSE;
        UINT32 value = 0;
        if (SUCCEEDED(asked->get_HasPosition(&has)) && has) {
            // The engine hands positions over as unsigned; the cast brings a negative one back.
            if (SUCCEEDED(asked->get_Left(&value))) features.x = static_cast<int>(value);
            if (SUCCEEDED(asked->get_Top(&value))) features.y = static_cast<int>(value);
        }
        if (SUCCEEDED(asked->get_HasSize(&has)) && has) {
            if (SUCCEEDED(asked->get_Width(&value))) features.width = static_cast<int>(value);
            if (SUCCEEDED(asked->get_Height(&value))) features.height = static_cast<int>(value);
        }
    }
    if (settings().hooks.new_window(*url, features) != NewWindowAnswer::Allow) return S_OK;
    // Only a page of the policy gets a window of the program's: the engine
    // names the frame that asked, and a frame of another origin could fill
    // the window with a document of its own.
    std::string opener;
    if (auto args3 =
            ComRef<ICoreWebView2NewWindowRequestedEventArgs>::borrow(args)
                .query<ICoreWebView2NewWindowRequestedEventArgs3>(IID_ICoreWebView2NewWindowRequestedEventArgs3)) {
        ComRef<ICoreWebView2FrameInfo> frame;
        LPWSTR source = nullptr;
        // If the interface, the frame or its address is missing, opener stays empty, and
        // popup_allowed decides on an empty text.
        if (SUCCEEDED(args3->get_OriginalSourceFrameInfo(frame.put())) && frame &&
            SUCCEEDED(frame->get_Source(&source)))
            opener = take_text(source);
    }
    if (!popup_allowed(settings().top_level, opener)) return S_OK;
    EdgePopup::open(*engine_, label_, args, features);
    return S_OK;
}

// Sorts the engine's process failures. A lost or hanging page process is told to the program at
// once; a lost browser process first needs a new engine, which is left to a posted task.
HRESULT EdgeView::on_process_failed(ICoreWebView2ProcessFailedEventArgs *args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    (void)args->get_ProcessFailedKind(&kind);
    // Only the processes that run the page leave the window without one;
    // a frame's or a helper's end leaves the page in place.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
        return S_OK;
    // Set before the program is told. Scripts are refused from here until the next document begins
    // to load.
    page_gone_ = true;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // The engine itself is gone, with every view of it: once this event
        // has returned, the window gets a new engine and view, and only then
        // is the program told, so that what it loads has somewhere to go.
        core_.post([self = std::weak_ptr<EdgeView *>(self_)] {
            auto live = self.lock();
            // The window may have closed between the event and this task.
            if (!live || !*live) return;
            // Taken before recover(), which nulls the cell that live points to. From there on the
            // object is reached through this reference.
            EdgeView &view = **live;
            view.recover();
            auto keep = view.core_.find(&view.owner_);
            if (view.settings().hooks.page_crashed) view.settings().hooks.page_crashed(view.document_);
        });
        return S_OK;
    }
    auto keep = core_.find(&owner_);
    if (settings().hooks.page_crashed) settings().hooks.page_crashed(document_);
    return S_OK;
}

// Replaces the engine, controller and view in place, so that the window and those who hold this
// EdgeView keep the same object. It returns nothing: a failed step leaves the window without a
// page, and the caller tells the program of the crash in either case. document_ is kept, as it is
// what the crash report names.
void EdgeView::recover() {
    // Comes before core_.engine() below, so that the core knows this engine is lost when it is
    // asked for one.
    core_.engine_lost(engine_.get());
    close();
    // close() left the old cell holding null. Handlers of the old view keep that one and stay
    // silent, while attach() gives the new cell to the new handlers.
    self_ = std::make_shared<EdgeView *>(this);
    auto engine = core_.engine();
    if (!engine) return; // the window stays without a page
    auto controller = make_controller(**engine, owner_.handle());
    if (!controller || FAILED((*controller)->get_CoreWebView2(view_.put())) || !view_) return;
    // Taken over only once the new view exists; until then engine_ still holds the lost one.
    engine_ = *engine;
    controller_ = *controller;
    if (!attach()) {
        close();
        return;
    }
    // A new controller has neither the window's layout nor its visibility, so both are applied
    // again.
    owner_.lay_out();
    set_visible(::IsWindowVisible(owner_.handle()) != FALSE);
}

// Puts a page's permission request to the program. It is denied at once when the kind is not one
// we know, the requester's address does not parse, no document is shown or there is no hook.
// Otherwise a deferral keeps the request open, and the hook gets a function that may be called
// after this method has returned.
HRESULT EdgeView::on_permission(ICoreWebView2PermissionRequestedEventArgs *args) {
    COREWEBVIEW2_PERMISSION_KIND raw_kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    (void)args->get_PermissionKind(&raw_kind);
    const auto kind = permission_kind(raw_kind);
    LPWSTR raw = nullptr;
    const auto requester = SUCCEEDED(args->get_Uri(&raw)) ? parse_url(take_text(raw)) : std::nullopt;
    if (!kind || !requester || !document_ || !settings().hooks.permission) {
        (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return S_OK;
    }
    // Without a deferral the engine takes the state as it stands when the event returns, so a
    // later answer would have no effect.
    ComRef<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
        (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return S_OK;
    }
    // Answered once, later: the request and its deferral wait for it. Left
    // unanswered, it is refused when the last holder of the answer goes.
    struct Waiting {
        ComRef<ICoreWebView2PermissionRequestedEventArgs> args;
        ComRef<ICoreWebView2Deferral> deferral;
        bool answered = false;
        void answer(bool allowed) {
            // The first answer counts. The destructor's refusal and a second call of the function
            // both stop here, so the deferral is completed once.
            if (answered) return;
            answered = true;
            (void)args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
            (void)deferral->Complete();
        }
        // Runs when the last copy of the hook's function is gone. A hook that drops the function
        // without calling it thereby denies the request.
        ~Waiting() { answer(false); }
    };
    // Made in place: a copy going out of scope would answer for the user.
    auto waiting = std::make_shared<Waiting>();
    // The arguments are lent for the event alone, so a reference is added to use them later.
    waiting->args = ComRef<ICoreWebView2PermissionRequestedEventArgs>::borrow(args);
    waiting->deferral = std::move(deferral);
    // Carries both the document shown and the address that asks, which differ when a frame inside
    // the page is the requester.
    PermissionRequest request{*kind, *document_, requester, std::nullopt};
    auto keep = core_.find(&owner_);
    settings().hooks.permission(std::move(request), [waiting](bool allowed) { waiting->answer(allowed); });
    return S_OK;
}

// Follows the page both ways: the window becomes full screen when the page shows an element so,
// and goes back when it stops.
HRESULT EdgeView::on_full_screen() {
    BOOL full = FALSE;
    if (FAILED(view_->get_ContainsFullScreenElement(&full))) return S_OK;
    auto keep = core_.find(&owner_);
    (void)owner_.set_fullscreen(full != FALSE);
    return S_OK;
}

// Takes a download from the engine's first question to its end: policy, the program's decision, a
// reserved place on disk, then the engine's state changes. A pop-up calls this on its parent's
// view, so label_ names the parent and the parent's policy and hook apply, while sender remains
// the pop-up's own view.
void EdgeView::download_starting(ICoreWebView2 *sender, ICoreWebView2DownloadStartingEventArgs *args) {
    ComRef<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return;
    LPWSTR raw = nullptr, suggested_path = nullptr;
    const std::string uri = SUCCEEDED(operation->get_Uri(&raw)) ? take_text(raw) : std::string();
    const std::string suggested =
        SUCCEEDED(args->get_ResultFilePath(&suggested_path)) ? take_text(suggested_path) : std::string();
    // Shared with the state handler below, which outlives this call and, since it holds no view,
    // also works after the window has closed.
    auto download = std::make_shared<FollowedDownload>();
    download->core = &core_;
    download->label = label_;
    const auto url = parse_url(uri);
    // The empty address is never shown to the hook: without a parsed one the download is cancelled
    // before ask().
    download->request.url = url.value_or(Url{});
    // The engine suggests a full path in its own download folder. Only the last part is of use:
    // "C:\Downloads\report.pdf" gives "report.pdf".
    download->request.suggested_name = utf8_of(std::filesystem::path(wide_of_utf8(suggested)).filename());
    // The engine shows no bubble of its own: the shell tells of downloads itself.
    (void)args->put_Handled(TRUE);
    // The engine does not say which frame started it: a blob: address names
    // the page that made it, the navigation that led here its referrer and
    // whether the user clicked.
    const TopLevelPolicy &policy = settings().top_level;
    // Matches what judge_navigation noted for the same view and address. Empty when the download
    // did not come from a navigation seen there.
    const auto action = actions_.find(sender, uri);
    const auto initiator = url ? initiator_of(*url, action ? action->referrer : "") : std::nullopt;
    if (!url || !download_allowed(policy, initiator, action)) {
        (void)args->put_Cancel(TRUE);
        return;
    }
    download->request.clicked_in_site_page = download_clicked_in_site_page(policy, initiator, action);
    // Asked before anything is reserved, so a declined download leaves nothing on disk.
    const DownloadDecision decision = ask(*download, DownloadEvent::Requested);
    if (!decision.proceed) {
        (void)args->put_Cancel(TRUE);
        return;
    }
    // The folder is looked up for each download, then combined with the program's destination and
    // the suggested name.
    auto reserved = reserve_download(
        download_target(current_download_folder(), decision.destination, download->request.suggested_name));
    if (!reserved) {
        (void)args->put_Cancel(TRUE);
        (void)ask(*download, DownloadEvent::Failed);
        return;
    }
    download->reserved = *reserved;
    // The engine writes in the fresh private folder, where nothing stands.
    if (FAILED(args->put_ResultFilePath(reserved->partial_path.c_str()))) {
        abandon_download(*reserved);
        (void)args->put_Cancel(TRUE);
        return;
    }
    EventRegistrationToken token;
    (void)operation->add_StateChanged(
        handler<ICoreWebView2StateChangedEventHandler>(
            IID_ICoreWebView2StateChangedEventHandler,
            [download](ICoreWebView2DownloadOperation *changed, IUnknown *) {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                // Progress reports end here, and so does any report after the first final one,
                // since the reservation has then been taken out.
                if (FAILED(changed->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS ||
                    !download->reserved)
                    return S_OK;
                // Taken out before the hook runs, so a download is completed or abandoned once.
                const ReservedDownload reserved = *std::exchange(download->reserved, std::nullopt);
                // complete_download runs for a completed state alone. If it fails, the download is
                // abandoned and reported as Failed, although the engine had finished its part.
                if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED && complete_download(reserved)) {
                    download->reserved = reserved; // its path, for the hook
                    (void)ask(*download, DownloadEvent::Finished);
                    download->reserved.reset();
                    return S_OK;
                }
                abandon_download(reserved);
                (void)ask(*download, DownloadEvent::Failed);
                return S_OK;
            })
            .get(),
        &token);
}

// Success means that the engine accepted the script, not that it ran: no result is waited for.
Result<void> EdgeView::native_evaluate(const std::string &script) {
    if (page_gone_) return fail("the page's process has ended");
    if (FAILED(view_->ExecuteScript(wide_of_utf8(script).c_str(), nullptr))) return fail("the script was refused");
    return {};
}

Result<void> EdgeView::native_load(const Url &address) {
    if (FAILED(view_->Navigate(wide_of_utf8(address.href).c_str()))) return fail("the address was refused");
    return {};
}

// The document whose content last began to load, not the target of a navigation still under way.
Result<Url> EdgeView::native_document_url() {
    if (!document_) return fail("no document shown yet");
    return *document_;
}

// Fails on an engine without the second controller interface, whose background then stays as it
// is.
Result<void> EdgeView::native_set_background(Rgba colour) {
    auto controller2 = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
    if (!controller2 || FAILED(controller2->put_DefaultBackgroundColor(engine_colour(colour))))
        return fail("the web view's background cannot be set");
    return {};
}

namespace {

// The parent window's view, while the parent exists.
EdgeView *parent_view(EdgeEngine &engine, const std::string &label) {
    auto parent = std::dynamic_pointer_cast<Win32Window>(engine.core().window(label));
    return parent ? parent->edge_view() : nullptr;
}

} // namespace

// Makes the pop-up's window at once and its view later, since the engine creates controllers
// asynchronously. The page's request is held by a deferral meanwhile. On an early return the
// pop-up is still owned here and is destroyed together with its window.
void EdgePopup::open(EdgeEngine &engine, const std::string &parent_label,
                     ICoreWebView2NewWindowRequestedEventArgs *args, const NewWindowFeatures &features) {
    std::unique_ptr<EdgePopup> popup(new EdgePopup(engine, parent_label));
    const std::wstring title = wide_of_utf8(engine.core().config().product_name);
    // The object's address goes along as the creation parameter, from which procedure() picks it
    // up. Sizes are of the whole window with its frame, 800 by 600 when the page asked for none.
    popup->window_ =
        ::CreateWindowExW(0, popup_class_name, title.c_str(), WS_OVERLAPPEDWINDOW, features.x.value_or(CW_USEDEFAULT),
                          features.y.value_or(CW_USEDEFAULT), features.width.value_or(800),
                          features.height.value_or(600), nullptr, nullptr, ::GetModuleHandleW(nullptr), popup.get());
    ComRef<ICoreWebView2Deferral> deferral;
    if (!popup->window_ || FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
    // The engine waits for the pop-up's view until the deferral completes.
    const auto waiting = ComRef<ICoreWebView2NewWindowRequestedEventArgs>::borrow(args);
    // Weak, because the user can close the pop-up before its view is ready. The handler then finds
    // no live object and just completes the deferral, so the opener does not wait for ever.
    const std::weak_ptr<EdgePopup *> self = popup->self_;
    const HRESULT started = engine.environment()->CreateCoreWebView2Controller(
        popup->window_, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                            [self, waiting, deferral](HRESULT result, ICoreWebView2Controller *controller) {
                                auto live = self.lock();
                                if (live && *live && SUCCEEDED(result) && controller) {
                                    EdgePopup &p = **live;
                                    // Attached before the view is given to the engine and before
                                    // the deferral completes: the engine begins the page's
                                    // navigation in it after that.
                                    p.attach(controller);
                                    if (p.view_) (void)waiting->put_NewWindow(p.view_.get());
                                    ::ShowWindow(p.window_, SW_SHOW);
                                }
                                (void)deferral->Complete();
                                return S_OK;
                            })
                            .get());
    // The handler will not be called in this case, so the deferral is completed here.
    if (FAILED(started)) {
        (void)deferral->Complete();
        return;
    }
    // The engine owns the pop-up from now on, until WM_NCDESTROY erases it or the engine goes.
    engine.popups.push_back(std::move(popup));
}

// Reached in two ways. After WM_NCDESTROY the controller and window are already null and nothing
// is left to do. When the engine goes, or open() gives up, the window still exists and is
// destroyed here.
EdgePopup::~EdgePopup() {
    *self_ = nullptr;
    if (controller_) (void)controller_->Close();
    // The object is unhooked from the window first. The messages of the destruction then go to the
    // default procedure, and WM_NCDESTROY does not try to delete the pop-up a second time.
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

// The pop-up's counterpart of EdgeView::attach, run once the engine has made the controller. It
// hooks navigations, further windows, the page's own closing and downloads; the pop-up's other
// events keep the engine's behaviour.
void EdgePopup::attach(ICoreWebView2Controller *controller) {
    // The callback only lends the controller, so a reference is added.
    controller_ = ComRef<ICoreWebView2Controller>::borrow(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) return;
    RECT client;
    ::GetClientRect(window_, &client);
    (void)controller_->put_Bounds(client);
    CoreWin32 &core = engine_.core();
    // No label: whatever its page asks of the bridge is refused.
    if (!prepare_view(core, engine_, view_.get(), "", "")) return;
    // The handlers find the pop-up through its cell, as those of EdgeView do, and get nothing once
    // the window is being destroyed.
    const std::weak_ptr<EdgePopup *> self = self_;
    EventRegistrationToken token;
    (void)view_->add_NavigationStarting(
        handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [self](ICoreWebView2 *sender, ICoreWebView2NavigationStartingEventArgs *args) {
                auto live = self.lock();
                // The parent is looked up for each navigation, so a pop-up that outlives its
                // parent can go nowhere from then on.
                EdgeView *parent = live && *live ? parent_view((*live)->engine_, (*live)->parent_) : nullptr;
                // It shows only what its parent would; without a parent, nothing more.
                if (!parent)
                    (void)args->put_Cancel(TRUE);
                else
                    (void)parent->judge_navigation(sender, args);
                return S_OK;
            })
            .get(),
        &token);
    (void)view_->add_NewWindowRequested(handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                            IID_ICoreWebView2NewWindowRequestedEventHandler,
                                            [](ICoreWebView2 *, ICoreWebView2NewWindowRequestedEventArgs *args) {
                                                (void)args->put_Handled(TRUE);
                                                // Handled with no window given: a pop-up's page
                                                // opens no further ones.
                                                return S_OK;
                                            })
                                            .get(),
                                        &token);
    (void)view_->add_WindowCloseRequested(
        handler<ICoreWebView2WindowCloseRequestedEventHandler>(IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                                               [self](ICoreWebView2 *, IUnknown *) {
                                                                   auto live = self.lock();
                                                                   // This runs WM_DESTROY and WM_NCDESTROY before it
                                                                   // returns, and the second deletes the pop-up.
                                                                   // Nothing of it may be used afterwards; live still
                                                                   // keeps the cell itself.
                                                                   if (live && *live) ::DestroyWindow((*live)->window_);
                                                                   return S_OK;
                                                               })
            .get(),
        &token);
    if (auto view4 = view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4))
        (void)view4->add_DownloadStarting(
            handler<ICoreWebView2DownloadStartingEventHandler>(
                IID_ICoreWebView2DownloadStartingEventHandler,
                [self](ICoreWebView2 *sender, ICoreWebView2DownloadStartingEventArgs *args) {
                    auto live = self.lock();
                    EdgeView *parent = live && *live ? parent_view((*live)->engine_, (*live)->parent_) : nullptr;
                    // The parent judges the download by its own policy and reports it under its
                    // own label. Without a parent there is no one to ask, so it is cancelled.
                    if (parent)
                        parent->download_starting(sender, args);
                    else
                        (void)args->put_Cancel(TRUE);
                    return S_OK;
                })
                .get(),
            &token);
}

// The window procedure of pop-ups. The window carries a plain pointer to its EdgePopup from
// WM_NCCREATE to WM_NCDESTROY.
LRESULT CALLBACK EdgePopup::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<EdgePopup *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE, and others after the pointer has been cleared; both
    // get the default treatment.
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case WM_SIZE:
        // No controller exists until the engine has answered. A minimized window has an empty
        // client area, and the view keeps its former bounds then.
        if (self->controller_ && wparam != SIZE_MINIMIZED) {
            RECT client;
            ::GetClientRect(window, &client);
            (void)self->controller_->put_Bounds(client);
        }
        break;
    // Clears the cell first, then closes and releases, in the same order as EdgeView::close, so
    // that late events find nothing. The object itself lives on until WM_NCDESTROY.
    case WM_DESTROY:
        *self->self_ = nullptr;
        if (self->controller_) (void)self->controller_->Close();
        self->view_.reset();
        self->controller_.reset();
        break;
    case WM_NCDESTROY: {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Cleared so that the destructor, run by the erasure below, does not destroy the window
        // again.
        self->window_ = nullptr;
        auto &popups = self->engine_.popups;
        // self is gone after this line, hence the return without the default procedure or another
        // look at the object.
        std::erase_if(popups, [&](const auto &p) { return p.get() == self; }); // deletes it
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

} // namespace bramolet::platform::win32
