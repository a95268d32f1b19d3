/*
 * Maps key chords to browser actions through one table, and computes the zoom level, match number
 * and status text those actions need. The functions keep no state: the caller holds the current
 * level and match, passes them in and stores the result.
 */
#include "platform/browser_keys.hpp"

#include <algorithm>

namespace bramolet::platform {
namespace {

// Zoom levels closer than this are the same step (the engine may hand back
// a level rounded through a float).
constexpr double same_level = 0.005;

// One row of the table. Ctrl and Alt must match exactly, so Ctrl+Alt+F asks for nothing although
// Ctrl+F does.
struct Shortcut {
    BrowserKey key;
    bool ctrl;
    std::optional<bool> shift; // none: either
    bool alt;
    BrowserAction action;
    bool developer = false; // only where the build offers the developer tools
};

using enum BrowserKey;
using A = BrowserAction;
constexpr std::optional<bool> any;
// The zoom keys take Shift or not: "+" needs it on most layouts, "0" on French ones.
constexpr Shortcut shortcuts[] = {
    {Plus, true, any, false, A::ZoomIn},
    {Equal, true, any, false, A::ZoomIn},
    {Minus, true, any, false, A::ZoomOut},
    {Digit0, true, any, false, A::ZoomReset},
    {F, true, false, false, A::Find},
    {G, true, false, false, A::FindNext},
    {G, true, true, false, A::FindPrevious},
    {F3, false, false, false, A::FindNext},
    {F3, false, true, false, A::FindPrevious},
    {P, true, false, false, A::Print},
    {F5, false, false, false, A::Reload},
    {R, true, false, false, A::Reload},
    {F5, true, false, false, A::ReloadBypassingCache},
    {R, true, true, false, A::ReloadBypassingCache},
    {Left, false, false, true, A::Back},
    {Right, false, false, true, A::Forward},
    {I, true, true, false, A::DeveloperTools, true},
    {F12, false, false, false, A::DeveloperTools, true},
};

} // namespace

// The first fitting row wins. Shift is compared only where the row sets it, which keeps Ctrl+G and
// Ctrl+Shift+G apart.
std::optional<BrowserAction> browser_action(KeyChord c, bool developer_tools) {
    for (const Shortcut &s : shortcuts)
        if (s.key == c.key && s.ctrl == c.ctrl && s.alt == c.alt && (!s.shift || *s.shift == c.shift) &&
            (!s.developer || developer_tools))
            return s.action;
    return std::nullopt;
}

double zoom_in(double level) {
    // Relies on the steps being in ascending order. From 1.0 the first step above 1.005 is 1.1;
    // from 1.0996, a rounded 1.1, the bound is 1.1046 and the answer 1.25, not 1.1 again.
    const auto up = std::ranges::find_if(zoom_steps, [&](double step) { return step > level + same_level; });
    return up == zoom_steps.end() ? zoom_steps.back() : *up;
}

double zoom_out(double level) {
    // Searches from the largest step down. The base of a reverse iterator points one past the
    // element found, hence the step back by one below; when nothing is smaller it equals begin,
    // and the lowest step is returned. From 1.1 the bound is 1.095 and the answer 1.0.
    const auto down = std::ranges::find_if(zoom_steps.rbegin(), zoom_steps.rend(), [&](double step) {
                          return step < level - same_level;
                      }).base();
    return down == zoom_steps.begin() ? zoom_steps.front() : *(down - 1);
}

std::string find_status(const FindState &state) {
    if (state.matches == 0) return "Aucun résultat";
    return std::to_string(state.current) + " sur " + std::to_string(state.matches) + (state.more ? "+" : "");
}

unsigned step_match(unsigned current, unsigned matches, bool forward) {
    if (matches == 0) return 0;
    // No match shown yet, or a number beyond a list that has shrunk: forward enters at the first
    // match, back at the last. With 7 matches, 0 gives 1 or 7.
    if (current == 0 || current > matches) return forward ? 1 : matches;
    if (forward) return current == matches ? 1 : current + 1;
    return current == 1 ? matches : current - 1;
}

} // namespace bramolet::platform
