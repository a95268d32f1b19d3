#pragma once
// Closing the window is negotiated with the page: a close request asks the
// page (bramoletPeutQuitter), which answers by navigating to the reserved quit
// path. A second request within 4 s closes without asking, so a page that
// does not answer cannot keep the window open; files that later launches
// handed over and that are on their way to the page still reach it first,
// within the same bounded wait as a quit the page agreed to.

#include "platform/window.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace bramolet::navigation {

inline constexpr std::uint64_t delai_seconde_fermeture_ms = 4000;

// Time of the last close request, ms since the epoch; 0 until the first one.
// A state of the application (registered by main).
struct DerniereDemandeFermeture {
    std::atomic<std::uint64_t> ms{0};
};

// Wall-clock milliseconds since the epoch; 0 for a clock set before it.
[[nodiscard]] std::uint64_t maintenant_ms();

// The script that asks the page and, on yes, navigates to the quit path.
[[nodiscard]] std::string script_quitter();

struct Fermeture {
    // The window labelled so, or nullptr.
    std::function<std::shared_ptr<platform::Window>(std::string_view)> trouver_fenetre;
    std::function<void(platform::NativeWindow &)> appliquer_couleurs_barre;
    std::function<std::uint64_t()> horloge = maintenant_ms;
    std::atomic<std::uint64_t> &derniere_demande; // DerniereDemandeFermeture::ms
    // Whether files handed over by later launches are still on their way to
    // the page; if so, a close that goes ahead without asking hands the end
    // to `quitter_apres_remise` (which ends the program once they arrived, or
    // after its patience) and the window stays until then.
    std::function<bool()> remise_en_cours;
    std::function<void()> quitter_apres_remise;
};

// The window-event hook of the main window.
[[nodiscard]] platform::CloseDecision
sur_evenement_fenetre(platform::NativeWindow &fenetre, platform::WindowEvent evenement, const Fermeture &fermeture);

} // namespace bramolet::navigation
