#pragma once
// Closing the window is negotiated with the page: a close request asks the
// page (bramoletPeutQuitter), which answers by navigating to the reserved quit
// path. A second request within 4 s closes without asking, so a page that
// does not answer cannot keep the window open. Whichever way the program
// ends, files that later launches handed over and that are on their way to
// the page still reach it first, within a bounded wait.

#include "platform/app.hpp"
#include "platform/window.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace bramolet::navigation {

inline constexpr std::uint64_t delai_seconde_fermeture_ms = 4000;

// Time of the last close request, ms since the epoch; 0 until the first one.
// A state of the application (registered by gerer_etats).
struct DerniereDemandeFermeture {
    std::atomic<std::uint64_t> ms{0};
};

// Wall-clock milliseconds since the epoch; 0 for a clock set before it.
[[nodiscard]] std::uint64_t maintenant_ms();

// The script that asks the page whether it may end (bramoletPeutQuitter)
// and, on yes, navigates to `chemin` of the site: the page's yes is a command.
[[nodiscard]] std::string script_demander_page(std::string_view chemin);
// The same, for a close: its yes goes to the quit path.
[[nodiscard]] std::string script_quitter();

struct DemandeFermeture {
    // The window labelled so, or nullptr.
    std::function<std::shared_ptr<platform::Window>(std::string_view)> trouver_fenetre;
    std::function<std::uint64_t()> horloge = maintenant_ms;
    std::atomic<std::uint64_t> &derniere_demande; // DerniereDemandeFermeture::ms
    // Whether files handed over by later launches are still on their way to
    // the page; if so, a close that goes ahead without asking hands the end
    // to `quitter_apres_remise` (which ends the program once they arrived, or
    // after its patience) and the window stays until then.
    std::function<bool()> remise_en_cours;
    std::function<void()> quitter_apres_remise;
};

// A close request of the main window.
[[nodiscard]] platform::CloseDecision sur_demande_fermeture(const DemandeFermeture &demande);

// Ends the event loop with `code`, once the files that later launches handed
// over and that can reach the page have reached it (at most `patience`).
// The last check and the exit request are one step on the UI thread, where
// later launches are taken, so none is taken in between and then dropped.
inline constexpr std::chrono::milliseconds PATIENCE_QUITTER{10000};
void quitter_apres_remise(const platform::App &app, int code, std::chrono::milliseconds patience = PATIENCE_QUITTER);

} // namespace bramolet::navigation
