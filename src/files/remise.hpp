#pragma once
// Delivery to the page: files wait until a page of the site has loaded, files
// of launches close together travel in one run, and each file reaches the
// page through its own script. A run reads its files on its own thread and
// hands each script to the UI thread, one at a time and in order.

#include "files/chemins.hpp"
#include "files/etats.hpp"
#include "platform/app.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bramolet::fichiers {

inline constexpr std::chrono::milliseconds DELAI_REMISE{700};

// What became of a script handed to the page.
enum class Evaluation {
    Faite,
    Refusee,
    // The window shows no document of the site's origin now (a page of a
    // subdomain, a blank page): its files must not go there.
    HorsDuSite,
};

// The window `principale` as a delivery run sees it from its own thread.
class PageCible {
public:
    virtual ~PageCible() = default;
    // Whether the window shows a document of the site's own origin now.
    virtual bool sur_le_site() = 0;
    // Brings the window forward; false when there is no window.
    virtual bool ramener() = 0;
    // Hands a script to the page without waiting for it, when the window
    // still shows a document of the site's own origin.
    virtual Evaluation evaluer(const std::string &script) = 0;
    // Files that could not go to the page because it was not the site's:
    // they wait for the site's next load (or go at once if it is back).
    virtual void remettre(std::vector<Chemin> chemins) = 0;
};

// The real window, reached through the UI thread. Not for the UI thread itself.
[[nodiscard]] std::unique_ptr<PageCible> page_principale(platform::App app);

// Un-minimize, show, focus; failures ignored.
void ramener_fenetre(platform::NativeWindow &fenetre);

// A delivery run over `chemins`: one call per delivered file, then a closing
// call when something was refused or nothing was delivered. Blocks while the
// files are read; never on the UI thread. Only a document of the site's own
// origin receives files: when the window shows another, the run's files
// that did not reach the page go back to wait (page.remettre).
void livrer_fichiers(PageCible &page, std::vector<Chemin> chemins);

// true when `page` is on the site's host and port (scheme and path aside).
[[nodiscard]] bool page_du_site(const platform::Url &page, const platform::Url &site);
// true when `page` is a document of the site's own origin (scheme, host, port).
[[nodiscard]] bool origine_du_site(const platform::Url &page, const platform::Url &site);

// Appends the paths; true when the caller must now schedule a delayed
// delivery (the page is ready and none is scheduled yet).
[[nodiscard]] bool mettre_en_attente(EnAttente &attente, const PagePrete &prete, Remise &remise,
                                     std::vector<Chemin> chemins);
// Takes every waiting path, leaving none.
[[nodiscard]] std::vector<Chemin> prendre_tout(EnAttente &attente);

// Nothing waits for the page, and nothing is on its way to it: no file in
// EnAttente, no delayed delivery scheduled, no run under way. True as well
// when no page of the site has loaded (waiting files cannot go anywhere).
[[nodiscard]] bool remise_au_repos(EnAttente &attente, const PagePrete &prete, const Remise &remise,
                                   int tours_en_cours);
// The same, for the application's states and this process's runs.
[[nodiscard]] bool remise_au_repos(const platform::App &app);
// Delivery runs under way in this process (their files are out of EnAttente
// and not all handed to the page yet).
[[nodiscard]] int tours_de_remise_en_cours();

// The files still waiting for the page, in order (EnAttente left as it is):
// what a restarted program must open, and only that.
[[nodiscard]] std::vector<std::string> chemins_en_attente(const platform::App &app);

// The application-level operations, on the process-wide states.
void ajouter_en_attente(const platform::App &app, std::vector<Chemin> chemins);
void remise_differee(const platform::App &app);
void sur_chargement_page(const platform::App &app, platform::PageLoad evenement, const platform::Url &adresse);

} // namespace bramolet::fichiers
