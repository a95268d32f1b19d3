#pragma once
// What in-process tests of the real engine need beyond the program's own
// interface: pumping the loop, running the set-up hook, reading page values.
// Every backend provides them (gtk/testing-gtk.cpp); the program never links them.

#include "platform/app.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::platform::test_hooks {

// Pumps the event loop until `done` holds; false when the time ran out.
bool run_until(const App &app, const std::function<bool()> &done, int timeout_ms);

// Runs the set-up hook as the event loop does when it starts.
Result<void> run_setup(const App &app);

// Runs `body` as an async function in the window's page (main world) and
// returns its result as JSON text, or the exception's message as an error.
Result<std::string> evaluate_json(const App &app, Window &window, const std::string &body, int timeout_ms = 10000);

// The address the web view shows now.
std::string current_uri(Window &window);

// The code of the last exit request, if the program asked to end.
std::optional<int> exit_requested(const App &app);

// Trusts the test certificate for one more host, so that a test can show a
// page of another origin on loopback. Tests only: the program never can.
void trust_test_certificate_for(const App &app, const std::string &host);

// Every address whose top-level load failed in any view since the first
// call, as the engine reports it, before any handler of the shell (whose
// answer ends the signal).
const std::vector<std::string> &failed_loads();

// How the window's view paints: "never" when the CPU paints it, else the
// engine's hardware-acceleration policy ("always", "on-demand").
std::string acceleration_policy(Window &window);

// Sends the window a close request as the window manager would.
void request_close(Window &window);

// The window's find bar, when it is shown: the searched text and the status.
struct FindBar {
    std::string query;
    std::string status;
};
std::optional<FindBar> find_bar(Window &window);

// Whether the window's developer tools (the inspector) are open.
bool developer_tools_shown(Window &window);

} // namespace bramolet::platform::test_hooks
