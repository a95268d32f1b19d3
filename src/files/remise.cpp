/*
 * Carries waiting paths to the site's page, one script per file. A run starts either when a page
 * load finishes, which empties the queue at once, or after a short delay when files are added
 * while the page is ready. Both ways lead to livrer_fichiers on a background thread, which reaches
 * the window through PagePrincipale and the UI thread. Files that find the window away from the
 * site return to the queue, and clearing PagePrete makes them wait for the next load.
 */
#include "files/remise.hpp"

#include "configuration_generee.hpp"
#include "files/charge_utile.hpp"
#include "shell/configuration.hpp"

#include <atomic>
#include <condition_variable>
#include <optional>
#include <thread>
#include <utility>

namespace bramolet::fichiers {
namespace {

const platform::Url &site() {
    // Parsed once, at the first call, and shared afterwards; the configured origin has to be a
    // valid URL.
    static const platform::Url site = *platform::parse_url(configuration::origine_site);
    return site;
}

// On the UI thread: the window's document is the site's own.
bool montre_le_site(platform::Window &fenetre) {
    const auto document = fenetre.web_view().document_url();
    return document && origine_du_site(*document, site());
}

// Declared ahead because PagePrincipale::remettre starts a new run through it.
void livrer_en_arriere_plan(const platform::App &app, std::vector<Chemin> chemins);

class PagePrincipale final : public PageCible {
public:
    explicit PagePrincipale(platform::App app) : app_(std::move(app)) {}

    bool sur_le_site() override {
        // A call that brings back no value counts as "not on the site", so the run gives its files
        // to remettre instead of evaluating anything.
        return platform::call_on_ui_thread(app_,
                                           [app = app_] {
                                               auto fenetre = app.window(shell::label_principale);
                                               return fenetre && montre_le_site(*fenetre);
                                           })
            .value_or(false);
    }

    bool ramener() override {
        return platform::call_on_ui_thread(app_,
                                           [app = app_] {
                                               auto fenetre = app.window(shell::label_principale);
                                               if (!fenetre) return false;
                                               ramener_fenetre(*fenetre);
                                               return true;
                                           })
            .value_or(false);
    }

    // The script is evaluated while this thread waits: no copy is made. The
    // document is checked in the same step as the evaluation.
    Evaluation evaluer(const std::string &script) override {
        return platform::call_on_ui_thread(app_,
                                           [app = app_, texte = &script] {
                                               auto fenetre = app.window(shell::label_principale);
                                               // A missing window is a refusal of this one file,
                                               // whereas HorsDuSite ends the whole run and sends
                                               // the remaining files back to wait.
                                               if (!fenetre) return Evaluation::Refusee;
                                               if (!montre_le_site(*fenetre)) return Evaluation::HorsDuSite;
                                               return fenetre->evaluate(*texte) ? Evaluation::Faite
                                                                                : Evaluation::Refusee;
                                           })
            .value_or(Evaluation::Refusee);
    }

    // Decided on the UI thread, where the site's loads are heard: a site
    // that came back meanwhile gets the files at once; otherwise they wait
    // for its next load, and later launches' files wait with them.
    void remettre(std::vector<Chemin> chemins) override {
        app_.post([app = app_, chemins = std::move(chemins)]() mutable {
            auto fenetre = app.window(shell::label_principale);
            if (fenetre && montre_le_site(*fenetre)) return livrer_en_arriere_plan(app, std::move(chemins));
            auto &attente = app.state<EnAttente>();
            {
                std::lock_guard verrou(attente.verrou);
                // Put at the front, because these files were taken before the ones now waiting:
                // [a, b] returned to a queue holding [c] gives [a, b, c].
                attente.chemins.insert(attente.chemins.begin(), std::make_move_iterator(chemins.begin()),
                                       std::make_move_iterator(chemins.end()));
            }
            // Until the next load sets this again, mettre_en_attente only queues and schedules no
            // delayed run.
            app.state<PagePrete>().valeur.store(false);
        });
    }

private:
    platform::App app_;
};

std::atomic<int> tours_en_cours{0};

// Counts a delivery run for as long as it lives.
class TourEnCours {
public:
    TourEnCours() { ++tours_en_cours; }
    ~TourEnCours() { --tours_en_cours; }
    TourEnCours(const TourEnCours &) = delete;
    TourEnCours &operator=(const TourEnCours &) = delete;
};

void livrer_en_arriere_plan(const platform::App &app, std::vector<Chemin> chemins) {
    // Counted from the moment the files leave EnAttente.
    auto tour = std::make_shared<TourEnCours>();
    // The closure shares ownership of the count, which cannot be copied itself; the run stops
    // being counted when the last copy of the closure is gone.
    app.spawn([app, tour, chemins = std::move(chemins)]() mutable {
        PagePrincipale page(app);
        livrer_fichiers(page, std::move(chemins));
    });
}

} // namespace

bool remise_au_repos(const platform::App &app) {
    return remise_au_repos(app.state<EnAttente>(), app.state<PagePrete>(), app.state<Remise>(), tours_en_cours.load());
}

std::unique_ptr<PageCible> page_principale(platform::App app) {
    return std::make_unique<PagePrincipale>(std::move(app));
}

void ramener_fenetre(platform::NativeWindow &fenetre) {
    // The shell's one request un-minimizes, shows and focuses the window.
    (void)fenetre.bring_forward();
}

void livrer_fichiers(PageCible &page, std::vector<Chemin> chemins) {
    if (!page.sur_le_site()) return page.remettre(std::move(chemins));
    if (!page.ramener()) return;
    TourDeRemise tour;
    std::vector<Chemin> refuses; // sent back with the rest if the page leaves the site
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        // The number of refusals before this file. Growth by the end of the turn means the file
        // was refused, whether preparer_fichier recorded it or the page turned the script down.
        const std::size_t refus_avant = tour.refus.size();
        auto fichier = preparer_fichier(chemins[i], tour);
        if (fichier) {
            switch (page.evaluer(fichier->script)) {
            case Evaluation::Faite:
                ++tour.livres;
                break;
            case Evaluation::Refusee:
                tour.refus.push_back(std::move(fichier->nom));
                break;
            case Evaluation::HorsDuSite:
                // Earlier refusals go back ahead of the current file and those after it; delivered
                // ones do not. With [a, b, c], a delivered, b refused and the window elsewhere at
                // c, [b, c] returns. The closing call is skipped, since b will be tried again.
                refuses.insert(refuses.end(), std::make_move_iterator(chemins.begin() + static_cast<std::ptrdiff_t>(i)),
                               std::make_move_iterator(chemins.end()));
                return page.remettre(std::move(refuses));
            }
        }
        // chemins[i] is still intact here: paths are moved out of the list only in the branch that
        // returns.
        if (tour.refus.size() > refus_avant) refuses.push_back(chemins[i]);
    }
    // Three files delivered without a refusal need no closing call; one refusal among them is
    // enough to send it, with an empty file list and the refused names.
    if (!tour.refus.empty() || tour.livres == 0)
        (void)page.evaluer(script_ouvrir_fichiers("[]", json_refus(tour.refus)));
}

bool origine_du_site(const platform::Url &page, const platform::Url &site) {
    return platform::origin_of(page) == platform::origin_of(site);
}

bool page_du_site(const platform::Url &page, const platform::Url &site) {
    // Looser than origine_du_site, as the scheme is not compared. It only decides that a load
    // counts as ready; the full origin is still checked before each script is evaluated.
    return page.host == site.host && page.port == site.port;
}

bool mettre_en_attente(EnAttente &attente, const PagePrete &prete, Remise &remise, std::vector<Chemin> chemins) {
    {
        std::lock_guard verrou(attente.verrou);
        // Appended before the ready flag is read, while sur_chargement_page sets the flag before
        // it empties the queue. Whichever takes the lock first, a path added during a load is
        // either taken by that load or seen here with the flag set.
        attente.chemins.insert(attente.chemins.end(), std::make_move_iterator(chemins.begin()),
                               std::make_move_iterator(chemins.end()));
    }
    if (!prete.valeur.load()) return false;
    // Only the call that turns the flag from false to true gets true. Files added while it is set
    // join the run already scheduled.
    return !remise.valeur.exchange(true);
}

std::vector<Chemin> prendre_tout(EnAttente &attente) {
    std::lock_guard verrou(attente.verrou);
    // Taken and emptied under one lock, so two runs starting together cannot both receive the same
    // path.
    return std::exchange(attente.chemins, {});
}

void ajouter_en_attente(const platform::App &app, std::vector<Chemin> chemins) {
    // On a thread of its own, because remise_differee sleeps and then waits for the UI thread.
    if (mettre_en_attente(app.state<EnAttente>(), app.state<PagePrete>(), app.state<Remise>(), std::move(chemins)))
        app.spawn([app] { remise_differee(app); });
}

std::vector<std::string> chemins_en_attente(const platform::App &app) {
    auto &attente = app.state<EnAttente>();
    std::lock_guard verrou(attente.verrou);
    return attente.chemins;
}

void remise_differee(const platform::App &app) {
    std::this_thread::sleep_for(DELAI_REMISE);
    // Counted before the scheduled flag is cleared, so the two marks overlap as the run passes
    // from scheduled to under way.
    const TourEnCours tour;
    // Cleared before the queue is taken: a file added just after the taking can then schedule
    // another run. In the reverse order it could find the flag still set and stay in the queue
    // with no run coming for it.
    app.state<Remise>().valeur.store(false);
    PagePrincipale page(app);
    livrer_fichiers(page, prendre_tout(app.state<EnAttente>()));
}

bool remise_au_repos(EnAttente &attente, const PagePrete &prete, const Remise &remise, int tours) {
    if (!prete.valeur.load()) return true;
    if (remise.valeur.load() || tours > 0) return false;
    std::lock_guard verrou(attente.verrou);
    return attente.chemins.empty();
}

int tours_de_remise_en_cours() {
    return tours_en_cours.load();
}

void sur_chargement_page(const platform::App &app, platform::PageLoad evenement, const platform::Url &adresse) {
    if (evenement != platform::PageLoad::Finished) return;
    if (!page_du_site(adresse, site())) return;
    (void)app.state<PagePrete>().valeur.exchange(true);
    // Must follow the setting of PagePrete, for the ordering that mettre_en_attente relies on.
    auto chemins = prendre_tout(app.state<EnAttente>());
    // With nothing waiting no run starts, so ordinary navigation within the site does not bring
    // the window forward.
    if (!chemins.empty()) livrer_en_arriere_plan(app, std::move(chemins));
}

} // namespace bramolet::fichiers
