/*
 * Stands between callers and a backend's window, so that shared rules are kept in one place. Most
 * window calls pass a pointer to the matching native_ method, with its arguments, to checked();
 * sizes and notices are examined before that. Events travel the other way: the backend calls
 * dispatch_event(), which runs the hook stored by on_window_event() and hands back its decision.
 * The web view's methods test alive() themselves before they reach the backend.
 */
#include "platform/window.hpp"

#include "platform/utf8.hpp"

namespace bramolet::platform {

// A pointer to a virtual method still calls the backend's override, so naming the base class here
// loses nothing.
Result<PhysicalSize> NativeWindow::outer_size() {
    return checked(&NativeWindow::native_outer_size);
}

Result<PhysicalSize> NativeWindow::inner_size() {
    return checked(&NativeWindow::native_inner_size);
}

Result<PhysicalPosition> NativeWindow::outer_position() {
    return checked(&NativeWindow::native_outer_position);
}

Result<std::optional<Screen>> NativeWindow::current_screen() {
    return checked(&NativeWindow::native_current_screen);
}

Result<std::vector<Screen>> NativeWindow::screens() {
    return checked(&NativeWindow::native_screens);
}

Result<double> NativeWindow::scale_factor() {
    return checked(&NativeWindow::native_scale_factor);
}

Result<void> NativeWindow::set_position(PhysicalPosition position) {
    return checked(&NativeWindow::native_set_position, position);
}

Result<void> NativeWindow::center() {
    return checked(&NativeWindow::native_center);
}

Result<void> NativeWindow::set_background(Rgba colour) {
    return checked(&NativeWindow::native_set_background, colour);
}

Result<void> NativeWindow::set_title_bar_colours(Rgba caption, Rgba text) {
    return checked(&NativeWindow::native_set_title_bar_colours, caption, text);
}

Result<void> NativeWindow::set_title(const std::string &title) {
    return checked(&NativeWindow::native_set_title, title);
}

Result<std::string> NativeWindow::title() {
    return checked(&NativeWindow::native_title);
}

Result<bool> NativeWindow::is_maximized() {
    return checked(&NativeWindow::native_is_maximized);
}

Result<void> NativeWindow::set_maximized(bool maximized) {
    return checked(&NativeWindow::native_set_maximized, maximized);
}

Result<bool> NativeWindow::is_fullscreen() {
    return checked(&NativeWindow::native_is_fullscreen);
}

Result<void> NativeWindow::set_fullscreen(bool fullscreen) {
    return checked(&NativeWindow::native_set_fullscreen, fullscreen);
}

Result<bool> NativeWindow::is_visible() {
    return checked(&NativeWindow::native_is_visible);
}

Result<bool> NativeWindow::is_decorated() {
    return checked(&NativeWindow::native_is_decorated);
}

Result<void> NativeWindow::set_decorated(bool decorated) {
    return checked(&NativeWindow::native_set_decorated, decorated);
}

Result<void> NativeWindow::bring_forward() {
    return checked(&NativeWindow::native_bring_forward);
}

Result<void> NativeWindow::close() {
    return checked(&NativeWindow::native_close);
}

Result<void> NativeWindow::start_dragging() {
    return checked(&NativeWindow::native_start_dragging);
}

Result<void> NativeWindow::toggle_maximize() {
    return checked(&NativeWindow::native_toggle_maximize);
}

// Takes logical pixels, whereas set_position() takes physical ones.
Result<void> NativeWindow::set_size(LogicalSize size) {
    // Written as "not at least 1" so that a NaN, for which comparisons are false, is refused along
    // with 0.5 or a negative size. A window that is gone skips this test, so its caller is not
    // told of a bad size instead.
    if (alive() && (!(size.width >= 1) || !(size.height >= 1))) return fail("invalid size");
    return checked(&NativeWindow::native_set_size, size);
}

// Everything is checked before the backend sees the notice, so one bad action refuses the whole
// and leaves a notice already shown in place. A notice without actions is accepted; an action
// without a label or without something to run is not.
Result<void> NativeWindow::show_notice(Notice notice) {
    if (alive()) {
        if (notice.text.empty() || !is_valid_utf8(notice.text)) return fail("invalid notice text");
        for (const NoticeAction &action : notice.actions)
            if (action.label.empty() || !is_valid_utf8(action.label) || !action.run)
                return fail("invalid notice action");
    }
    return checked(&NativeWindow::native_show_notice, std::move(notice));
}

// Asks the backend without checked() or a test of alive(): the Win32 answer, for one, comes from
// the user's settings and needs no window.
Result<Theme> NativeWindow::theme() {
    return native_theme();
}

// Replaces the hook set before. An empty one is accepted and takes the hook away.
Result<void> NativeWindow::on_window_event(WindowEventHook hook) {
    if (!alive()) return window_gone();
    event_hook_ = std::move(hook);
    return {};
}

CloseDecision NativeWindow::dispatch_event(WindowEvent event) {
    // A copy: the hook may replace itself, or close this window, while it runs.
    const WindowEventHook hook = event_hook_;
    // Without a hook the answer is Proceed, so a request to close goes through.
    return hook ? hook(*this, event) : CloseDecision::Proceed;
}

// As in the methods below, alive() is tested first, so the native_ method is not called for a view
// that is gone.
Result<void> WebView::evaluate(const std::string &script) {
    if (!alive()) return window_gone();
    return native_evaluate(script);
}

Result<void> WebView::load(const Url &address) {
    if (!alive()) return window_gone();
    return native_load(address);
}

Result<Url> WebView::document_url() {
    if (!alive()) return window_gone();
    return native_document_url();
}

Result<void> WebView::set_background(Rgba colour) {
    if (!alive()) return window_gone();
    return native_set_background(colour);
}

} // namespace bramolet::platform
