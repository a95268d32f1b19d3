#pragma once
// The engine's permission requests (notifications, camera and micro,
// position, reading the clipboard) handed to the web view's hook, and the
// answer given back to the engine whenever it comes.

#include "platform/window.hpp"

#include <webkit2/webkit2.h>

namespace bramolet::platform::gtk {

// From now on the view's requests of those kinds go to `hooks.permission`
// (the hooks live as long as `web_view`); the engine answers the others
// itself.
void connect_permission_requests(WebKitWebView *view, WebView &web_view, const WebViewHooks &hooks);

} // namespace bramolet::platform::gtk
