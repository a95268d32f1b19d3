#pragma once
// The shell's side of the page bridge, the same on every engine: the
// backend carries the private world's request text here and the answer back.

#include "platform/app.hpp"

#include <string>
#include <string_view>

namespace bramolet::platform {

// Checks the request against the grants and runs it on the window it names.
// The answer's JSON text, or the refusal's text ("malformed request",
// "unknown operation: x", "not allowed: x for origin", "no such window").
// UI thread.
[[nodiscard]] Result<std::string> answer_bridge_request(const App &app, std::string_view request_text);

} // namespace bramolet::platform
