#pragma once
// The web view's navigation and new-window hooks: the site and the shell's
// own pages stay in the window, foreign addresses go to the default browser,
// and two reserved paths are commands from the page to the shell.

#include "navigation/origine.hpp"
#include "navigation/page.hpp"
#include "platform/opener.hpp"
#include "platform/url.hpp"
#include "platform/window.hpp"

#include <atomic>
#include <functional>
#include <string_view>

namespace bramolet::navigation {

// The page's commands, which never load, and the prefix under which new
// windows open: the page's side of the contract.
using page::chemin_mise_a_jour;
using page::chemin_quitter;
using page::prefixe_nouvelle_fenetre;

// Set by the page's "/__mise_a_jour" command; the update installation clears
// it before it asks the page and then waits for it. A state of the
// application (registered by gerer_etats).
struct MiseAJourConfirmee {
    std::atomic<bool> valeur{false};
};

// What the hooks act on.
struct Actions {
    std::function<void(int)> quitter; // asks the event loop to end with this code
    platform::Opener &ouvreur;
    std::atomic<bool> &mise_a_jour_confirmee;
    Politique politique = politique_programme();
};

// true lets the top-level navigation proceed.
[[nodiscard]] bool sur_navigation(const platform::Url &adresse, const Actions &actions);

[[nodiscard]] platform::NewWindowAnswer sur_nouvelle_fenetre(platform::Url adresse,
                                                             platform::NewWindowFeatures caracteristiques,
                                                             platform::Opener &ouvreur,
                                                             const Politique &politique = politique_programme());

// What the engine may show top-level without asking sur_navigation: exactly
// the addresses that it would let through without a command.
[[nodiscard]] platform::TopLevelPolicy politique_haut_niveau(const Politique &politique = politique_programme());

} // namespace bramolet::navigation
