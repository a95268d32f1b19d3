/*
 * Holds the JavaScript that carries a page's call to the shell and back, and the functions that
 * complete it for an engine or a window. A call leaves the page script as a DOM event; the world
 * script hears it, waits until its window label is known, adds the address and label, and hands
 * the text to the transport. The answer returns by a second event carrying the same id, which
 * settles the promise. Drag regions use the same send path but drop refusals silently, as no
 * caller is waiting.
 */
#include "platform/bridge_scripts.hpp"

#include <nlohmann/json.hpp>

namespace bramolet::platform {

namespace {

// Each call is kept in `waiting` under its own id until the answer event names it, so answers may
// come in any order; one with an unknown or already settled id is ignored. The first line makes a
// second run in the same document harmless, where defining the fixed property again would throw.
constexpr const char *page_script = R"js((function () {
  if (window.bramoletPont) return;
  var next = 1, waiting = {};
  document.addEventListener("bramolet-pont-reponse", function (e) {
    var r; try { r = JSON.parse(e.detail); } catch (x) { return; }
    var p = waiting[r.id]; if (!p) return; delete waiting[r.id];
    if (r.ok) p.resolve(r.value); else p.reject(new Error(r.error));
  });
  Object.defineProperty(window, "bramoletPont", { value: Object.freeze({
    invoke: function (operation, args) {
      return new Promise(function (resolve, reject) {
        var id = next++; waiting[id] = { resolve: resolve, reject: reject };
        document.dispatchEvent(new CustomEvent("bramolet-pont-demande",
          { detail: JSON.stringify({ id: id, operation: String(operation), args: args || null }) }));
      });
    }
  }) });
})();)js";

// `@TRANSPORT@` is replaced by the backend's transport.
constexpr const char *world_script = R"js((function () {
  if (window !== window.top) return;
  var transport = @TRANSPORT@;
  // The shell names this view's window once the document is committed, a
  // moment after page scripts may have started: a request waits for the
  // name. A view that has no window of its own is named "" and asks with it.
  var label = typeof window.__bramoletWindow === "string" ? window.__bramoletWindow : null;
  var waiting = [];
  window.__bramoletNamed = function (name) {
    if (label !== null) return;
    label = String(name);
    var ready = waiting; waiting = [];
    ready.forEach(function (go) { go(); });
  };
  var named = function () {
    return label !== null ? Promise.resolve() : new Promise(function (go) { waiting.push(go); });
  };
  var send = function (operation, args) {
    return named().then(function () {
      return transport(JSON.stringify({
        operation: operation, args: args || null, href: location.href,
        top: window === window.top, window: label
      }));
    });
  };
  document.addEventListener("bramolet-pont-demande", function (e) {
    var d; try { d = JSON.parse(e.detail); } catch (x) { return; }
    var answer = function (r) {
      r.id = d.id;
      document.dispatchEvent(new CustomEvent("bramolet-pont-reponse", { detail: JSON.stringify(r) }));
    };
    send(d.operation, d.args).then(function (v) { answer({ ok: true, value: JSON.parse(v) }); },
                                   function (x) { answer({ ok: false, error: String(x && x.message || x) }); });
  });
  // Drag regions: a press then some movement moves the window; a double
  // click toggles maximized. Controls inside a region keep their clicks.
  var attribute = "data-bramolet-drag-region", press = null;
  var region = function (t) {
    if (!t || !t.closest) return false;
    if (t.closest("a,button,input,textarea,select,label,[contenteditable]")) return false;
    return !!t.closest("[" + attribute + "]");
  };
  document.addEventListener("mousedown", function (e) {
    press = (e.button === 0 && e.detail < 2 && region(e.target)) ? { x: e.screenX, y: e.screenY } : null;
  }, true);
  document.addEventListener("mousemove", function (e) {
    if (!press) return;
    if (!(e.buttons & 1)) { press = null; return; }
    if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) < 3) return;
    press = null;
    send("start_dragging").catch(function () {});
  }, true);
  document.addEventListener("mouseup", function () { press = null; }, true);
  document.addEventListener("dblclick", function (e) {
    if (e.button === 0 && region(e.target)) send("toggle_maximize").catch(function () {});
  }, true);
})();)js";

} // namespace

std::string bridge_page_script() {
    return page_script;
}

// The transport is pasted in as the right side of `var transport = ...;`, so it must be a single
// expression, not statements. world_script must keep the marker: without it, find gives npos and
// replace throws. In the drag code of that script, a press becomes a move once the horizontal and
// vertical distances add up to 3: 2 + 1 starts it, 1 + 1 does not. The second press of a double
// click is not taken as a drag, which leaves it to the dblclick handler.
std::string bridge_world_script(std::string_view transport) {
    std::string script = world_script;
    const std::string_view marker = "@TRANSPORT@";
    script.replace(script.find(marker), marker.size(), transport);
    return script;
}

// The outer function runs once, where it is pasted, and returns the transport, so all requests
// share one listener and one `waiting` table. Its ids are its own, separate from those of the page
// script. The request goes as JSON text inside a JSON envelope, which is why answer_bridge_message
// parses twice. Answers must arrive as objects with a numeric id, as anything else is skipped;
// with no webview object the promise is rejected at once.
std::string bridge_message_transport() {
    return R"js((function () {
  var webview = window.chrome && window.chrome.webview, next = 1, waiting = {};
  if (webview) webview.addEventListener("message", function (e) {
    var r = e.data;
    if (!r || typeof r !== "object" || typeof r.id !== "number") return;
    var p = waiting[r.id]; if (!p) return; delete waiting[r.id];
    if (r.ok) p.resolve(String(r.value)); else p.reject(new Error(String(r.error)));
  });
  return function (request) {
    return new Promise(function (resolve, reject) {
      if (!webview) { reject(new Error("no transport")); return; }
      var id = next++; waiting[id] = { resolve: resolve, reject: reject };
      webview.postMessage(JSON.stringify({ id: id, request: request }));
    });
  };
})())js";
}

// The empty label has to be set before the world script, which reads it once as it starts; set
// after, it would go unseen and requests would wait for a name. answer_bridge_message later puts
// the real label in its place.
std::string bridge_message_world_script() {
    // Named at once: the label the page would send is not read.
    return "if (window === window.top) window.__bramoletWindow = \"\";\n" +
           bridge_world_script(bridge_message_transport());
}

// Dumping the label as JSON gives a quoted and escaped JavaScript string, so a quote or backslash
// in it cannot end the literal early: main becomes "main".
std::string bridge_label_script(std::string_view window_label) {
    // The world script may not have run yet in this document: leave the name
    // where it will find it.
    const std::string name = nlohmann::json(std::string(window_label)).dump();
    // If the world script has run, the call names it and releases the requests that were waiting;
    // a second call changes nothing, since the first label stays. Otherwise the variable is left
    // for the script to read at its start.
    return "if (window.__bramoletNamed) window.__bramoletNamed(" + name + "); else window.__bramoletWindow = " + name +
           ";";
}

} // namespace bramolet::platform
