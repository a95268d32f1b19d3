#pragma once
// The keys a browser user reaches for, decided once for every backend: which
// key chord asks for which action, the zoom steps, and the find bar's texts.

#include <array>
#include <optional>
#include <string>

namespace bramolet::platform {

// The keys that take part in a browser shortcut; every other key is Other.
enum class BrowserKey { Other, Plus, Equal, Minus, Digit0, F, G, P, R, I, F3, F5, F12, Left, Right };

struct KeyChord {
    BrowserKey key = BrowserKey::Other;
    bool ctrl = false, shift = false, alt = false;
};

enum class BrowserAction {
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Find,
    FindNext,
    FindPrevious,
    Print,
    Reload,
    ReloadBypassingCache,
    Back,
    Forward,
    DeveloperTools,
};

// The action a chord asks for; the developer tools' keys count only when
// the build offers them.
[[nodiscard]] std::optional<BrowserAction> browser_action(KeyChord chord, bool developer_tools);

// The browsers' zoom steps, 25 % to 500 %.
inline constexpr std::array<double, 17> zoom_steps{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                   1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// The next step up or down from any level; the ends stay where they are.
[[nodiscard]] double zoom_in(double level);
[[nodiscard]] double zoom_out(double level);

// Where the find bar stands: `matches` found (`more`: at least that many),
// `current` the one shown, counted from 1.
struct FindState {
    unsigned matches = 0;
    unsigned current = 0;
    bool more = false;
};
// The bar's status text: "Aucun résultat", "2 sur 7", "2 sur 1000+".
[[nodiscard]] std::string find_status(const FindState &state);
// The match shown after one step forward or back, wrapping at both ends.
[[nodiscard]] unsigned step_match(unsigned current, unsigned matches, bool forward);

// The find bar's field placeholder.
inline constexpr const char *find_placeholder = "Rechercher dans la page";

} // namespace bramolet::platform
