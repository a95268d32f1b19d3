#pragma once
// What a browser window gives its user around the page, for every web view
// of this backend (the main window and its pop-ups): zoom, find in page,
// print, reload, history, and the developer tools where the build has them.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace bramolet::platform::gtk {

// Puts the view and its find bar into `window` and connects the keys, the
// wheel, the mouse's history buttons and the page's print requests.
void add_browser_behaviour(GtkWindow *window, WebKitWebView *view);

// The page's side of the history keys, for every view of this content
// manager (see the source for why it lives in the page).
void add_history_keys_script(WebKitUserContentManager *content);

// The web view that add_browser_behaviour put into the window, or null.
WebKitWebView *web_view_in(GtkWindow *window);

// The find bar of a view, when it is shown: the searched text and the status.
struct FindBarText {
    std::string query;
    std::string status;
};
std::optional<FindBarText> find_bar_of(WebKitWebView *view);

} // namespace bramolet::platform::gtk
