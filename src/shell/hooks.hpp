#pragma once
// The program's hooks on the web view and the window, bound to the
// application's shared state.

#include "platform/app.hpp"

#include <functional>

namespace bramolet::shell {

[[nodiscard]] platform::WebViewHooks crochets_vue(platform::App &app);
[[nodiscard]] platform::TopLevelPolicy politique_vue();
[[nodiscard]] platform::WindowEventHook crochet_fenetre(platform::App &app);

} // namespace bramolet::shell
