#pragma once
// The shell's side of the page bridge, the same on every engine: the
// backend carries the private world's request text here and the answer back.

#include "platform/app.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace bramolet::platform {

// Checks the request against the grants and runs it on the window it names.
// The answer's JSON text, or the refusal's text ("malformed request",
// "unknown operation: x", "not allowed: x for origin", "no such window").
// UI thread.
[[nodiscard]] Result<std::string> answer_bridge_request(const App &app, std::string_view request_text);

// The same for an engine whose pages post their requests as messages
// (bridge_message_transport): `message` is what the page posted, `source`
// the engine's own record of the posting document's address and
// `window_label` the label of the view's window ("" for a view that has
// none), both taking the place of what the page claims. The JSON text to post
// back, or nothing when the message is no request (no answer is awaited).
[[nodiscard]] std::optional<std::string> answer_bridge_message(const App &app, std::string_view message,
                                                               const std::string &source,
                                                               const std::string &window_label);

} // namespace bramolet::platform
