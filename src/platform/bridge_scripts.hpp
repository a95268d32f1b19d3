#pragma once
// The page side of the bridge, the same on every engine. Two scripts:
// - the page script, in the page's own world: `window.bramoletPont.invoke`,
//   a promise-returning call that travels as a DOM event and carries no
//   privilege;
// - the private-world script, in a world that no page script can reach, top
//   frame only: it reads its own frame's address (which the page cannot
//   change), adds the window label that the shell gave this view's world,
//   and hands the request to the engine's transport. It also turns drag
//   regions into window moves.
// The transport is the backend's: a JavaScript function expression that
// takes the request text and returns a promise of the answer's JSON text
// (rejected with the refusal's text).
//
// The request text is JSON: {"operation", "args", "href", "top", "window"}.

#include <string>
#include <string_view>

namespace bramolet::platform {

[[nodiscard]] std::string bridge_page_script();
[[nodiscard]] std::string bridge_world_script(std::string_view transport);
// Gives the private world of one view the label of its window, run at each
// commit of that view's top document; requests made before it wait for it.
// A pop-up shares the scripts but is given the empty label, so its requests
// are refused (rather than left waiting).
[[nodiscard]] std::string bridge_label_script(std::string_view window_label);

// The transport and the world script for an engine without private worlds,
// whose top document posts messages to the shell (`window.chrome.webview`)
// and gets answers posted back: {"id", "request"} goes, {"id", "ok",
// "value" or "error"} comes back. The shell, not the page, names the window
// and the document there, so requests are sent at once.
[[nodiscard]] std::string bridge_message_transport();
[[nodiscard]] std::string bridge_message_world_script();

} // namespace bramolet::platform
