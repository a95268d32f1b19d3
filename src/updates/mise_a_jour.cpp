/*
 * Runs the update sequence of one launch on a background thread, which reaches the window only
 * through work handed to the UI thread. tache_mise_a_jour explains a failed installer, looks for a
 * newer version and puts the question, unless a postponement still holds. A yes leads to
 * installer_mise_a_jour, a no to a new postponement. The page's consent passes through the shared
 * flag navigation::MiseAJourConfirmee, which demander_accord must clear before attendre_accord
 * polls it. sur_chargement_page stands apart from that task: it reacts to page loads and leaves
 * its disk work to spawned tasks.
 */
#include "updates/mise_a_jour.hpp"

#include "navigation/navigation.hpp"
#include "navigation/origine.hpp"
#include "navigation/page.hpp"
#include "navigation/quitter.hpp"
#include "platform/dialogs.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "shell/configuration.hpp"
#include "updates/report.hpp"
#include "updates/retour.hpp"

#include <algorithm>
#include <memory>
#include <thread>

namespace bramolet::mises_a_jour {

using mises_a_jour::MiseAJourDisponible;

namespace {

// Runs `travail` with the window `principale` on the UI thread and waits for
// its answer; nullopt without the window, or when the loop has ended.
template <class F>
auto avec_fenetre(platform::App &app, F travail)
    -> std::optional<decltype(travail(std::declval<platform::Window &>()))> {
    using T = decltype(travail(std::declval<platform::Window &>()));
    // The inner optional is empty without the window, the outer one when the UI thread gave no
    // answer; value_or folds both into a single nullopt, so callers have one case to handle.
    return platform::call_on_ui_thread(app,
                                       [app, travail]() mutable -> std::optional<T> {
                                           auto fenetre = app.window(shell::label_principale);
                                           if (!fenetre) return std::nullopt;
                                           return travail(*fenetre);
                                       })
        .value_or(std::nullopt);
}

// Posts work on a window held since the download began; nobody waits for it.
void sur_fenetre(platform::App &app, std::shared_ptr<platform::Window> fenetre,
                 std::function<void(platform::Window &)> travail) {
    if (!fenetre) return;
    // The posted work owns both the window pointer and the function, because the caller has
    // usually moved on by the time it runs.
    app.post([fenetre = std::move(fenetre), travail = std::move(travail)] { travail(*fenetre); });
}

// Waits for the UI thread. Null stands for a missing window as well as for a missing answer, so
// testing the pointer is enough.
std::shared_ptr<platform::Window> trouver_fenetre(platform::App &app) {
    return platform::call_on_ui_thread(app, [app] { return app.window(shell::label_principale); }).value_or(nullptr);
}

// Gives false when there is no dialog component. For the update question that counts as "Plus
// tard": tache_mise_a_jour then records a postponement and installs nothing.
bool montrer(platform::App &app, platform::MessageDialog dialogue) {
    auto dialogues = app.component<platform::Dialogs>();
    return dialogues && dialogues->blocking_show(app, std::move(dialogue));
}

} // namespace

std::string message_question(std::string_view version) {
    return "Une nouvelle version de Bramolet (" + std::string(version) +
           ") est disponible.\n\nL'installer maintenant ? Bramolet se fermera puis se rouvrira de lui-même, en "
           "quelques secondes. Vos dossiers ne sont pas concernés : ils restent sur le serveur.";
}

std::string message_echec(std::string_view erreur, std::string_view hote_site) {
    return "La mise à jour n'a pas pu être installée (" + std::string(erreur) +
           "). Téléchargez la nouvelle version depuis « Mon profil » sur " + std::string(hote_site) + ".";
}

// A status other than these two gives nullopt, and tache_mise_a_jour then goes on to its ordinary
// check instead of stopping after a message.
std::optional<std::string> message_echec_installateur(std::string_view statut) {
    const std::string ensuite = " Elle vous sera proposée de nouveau au prochain démarrage de Bramolet.";
    if (statut == "10")
        return "La mise à jour de Bramolet n’a pas pu être installée : Bramolet était encore ouvert." + ensuite;
    if (statut == "11")
        return "La mise à jour de Bramolet n’a pas pu être installée : ses fichiers n’ont pas pu être remplacés "
               "(un autre programme les utilisait peut-être)." +
               ensuite;
    return std::nullopt;
}

platform::MessageDialog question_mise_a_jour(std::string_view version) {
    return {.message = message_question(version),
            .title = std::string(titre_dialogue_mise_a_jour),
            .kind = platform::MessageKind::Info,
            .ok_label = std::string(libelle_installer),
            .cancel_label = std::string(libelle_plus_tard),
            .owner = std::string(shell::label_principale)};
}

platform::MessageDialog dialogue_echec(std::string_view erreur) {
    return {.message = message_echec(erreur, navigation::hote_site),
            .title = std::string(titre_dialogue_mise_a_jour),
            .kind = platform::MessageKind::Info};
}

// The id check makes a second run do nothing. The notice is attached to the document element and
// not to the body, because the body is made inert and would take the notice with it. What is set
// here has to be undone in script_retrait_avis.
std::string script_avis() {
    const std::string id = std::string(navigation::page::avis_mise_a_jour);
    return "(function(){ if (document.getElementById('" + id +
           "')) return;var d = document.createElement('div'); d.id = '" + id +
           "'; d.setAttribute('role', 'alert');d.style.cssText = "
           "'position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;justify-content:center;"
           "padding:24px;text-align:center;background:rgba(245,245,247,.94);color:#1d1d1f;font:16px "
           "-apple-system,\"Segoe UI\",sans-serif';d.textContent = 'Installation de la mise à jour de Bramolet… La "
           "fenêtre va se fermer puis se rouvrir d’elle-même.';if (document.body) document.body.inert = true; "
           "document.documentElement.appendChild(d); })();";
}

// Undoes script_avis and also puts the window property named by sortie_acceptee back to false. The
// checks on the notice and the body let it run even when the notice never appeared.
std::string script_retrait_avis() {
    return "(function(){ var d = document.getElementById('" + std::string(navigation::page::avis_mise_a_jour) +
           "'); if (d) d.remove();if (document.body) document.body.inert = false; window." +
           std::string(navigation::page::sortie_acceptee) + " = false; })();";
}

std::string titre_progression(std::uint64_t pourcentage) {
    return "Bramolet — mise à jour " + std::to_string(pourcentage) + " %";
}

std::optional<std::string> Progression::morceau(std::size_t longueur, std::optional<std::uint64_t> total) {
    recus += longueur;
    // The bytes are counted before this test, so a chunk that comes without a total still counts
    // towards later percentages. A zero total is turned away here because it would divide by zero
    // below.
    if (!fenetre || !total || *total == 0) return std::nullopt;
    // A server that sends more than it announced never shows more than all.
    const std::uint64_t pourcentage = std::min<std::uint64_t>(recus * 100 / *total, 100);
    // `dernier` starts at the greatest 64-bit value, which no percentage reaches, so the first
    // chunk gives a title even at 0 %. With a total of 200000 and chunks of 1000, the first gives
    // 0 %, the second 1 %, and the third is still at 1 % and gives nothing.
    if (pourcentage == dernier) return std::nullopt;
    dernier = pourcentage;
    return titre_progression(pourcentage);
}

// A time before the epoch is caught before the cast: as an unsigned number it would wrap to a huge
// value and make a 24-hour postponement look long expired.
std::uint64_t heure_verification() {
    const auto depuis = std::chrono::system_clock::now().time_since_epoch();
    return depuis.count() < 0
               ? 0
               : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(depuis).count());
}

// The flag is cleared before the script goes out. A yes left from an earlier request would
// otherwise pass for an answer to this one, and clearing it afterwards could wipe out a quick
// reply. True means only that the script was handed over, not that the page agreed.
bool demander_accord(platform::App &app) {
    app.state<navigation::MiseAJourConfirmee>().valeur.exchange(false);
    const auto remis = avec_fenetre(app, [](platform::Window &f) {
        return f.evaluate(navigation::script_demander_page(navigation::chemin_mise_a_jour)).has_value();
    });
    return remis.value_or(false);
}

// The flag is read before the deadline is tested, so an answer given during the last pause still
// counts, and a patience of zero still gets one look. With 250 ms of patience the looks fall at
// about 0, 100, 200 and 300 ms, and the last one gives up. The steady clock keeps a change of the
// system time from stretching or cutting the wait.
bool attendre_accord(const platform::App &app, std::chrono::milliseconds patience) {
    const auto &confirmee = app.state<navigation::MiseAJourConfirmee>().valeur;
    const auto limite = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (confirmee.load()) return true;
        if (std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::sleep_for(ACCORD_PAUSE);
    }
}

// The page and the title are restored before the dialog, which blocks: in the other order the page
// would stay inert under its notice until the user closed the dialog.
void echec_installation(platform::App &app, const platform::Error &erreur) {
    (void)avec_fenetre(app, [](platform::Window &f) {
        (void)f.evaluate(script_retrait_avis());
        (void)f.set_title(std::string(titre_normal));
        // avec_fenetre wraps the answer in an optional, which cannot hold void, so the work has to
        // return some value.
        return true;
    });
    (void)montrer(app, dialogue_echec(erreur.text));
}

// Ends in one of three ways: consent does not come in time and it returns without a message or a
// postponement; the installation fails and echec_installation tells the user; or it succeeds and
// the program exits or restarts.
void installer_mise_a_jour(platform::App &app, const MiseAJourDisponible &mise_a_jour, const Updater &updater,
                           std::chrono::milliseconds patience) {
    // Consent: without a window, or when the script cannot be handed over, nobody is asked.
    if (trouver_fenetre(app) && demander_accord(app) && !attendre_accord(app, patience)) return;

    (void)avec_fenetre(app, [](platform::Window &f) { return f.evaluate(script_avis()).has_value(); });

    // Looked up once and held for the whole download, so that a chunk only posts its title and
    // never waits for the UI thread. A null pointer also switches the progress titles off.
    auto fenetre = trouver_fenetre(app);
    Progression progression{.fenetre = fenetre != nullptr};
    // Both callbacks refer to locals of this function, so the updater must not call them after it
    // has returned.
    const auto sur_morceau = [&](std::size_t longueur, std::optional<std::uint64_t> total) {
        if (auto titre = progression.morceau(longueur, total))
            sur_fenetre(app, fenetre, [titre = std::move(*titre)](platform::Window &f) { (void)f.set_title(titre); });
    };
    const auto fin = [&] {
        sur_fenetre(app, fenetre, [](platform::Window &f) { (void)f.set_title(std::string(titre_installation)); });
    };
    const auto installe = updater.telecharger_et_installer(mise_a_jour, sur_morceau, fin);
    if (!installe) {
        echec_installation(app, installe.error());
        return;
    }
    // The installer runs: the program ends through its usual exit, which
    // saves and releases what it holds, with status 0.
    if (*installe == FinInstallation::Quitter)
        app.exit(0);
    else
        app.restart(updater.arguments_relance());
}

// Takes its own copy of `app`, since it runs on another thread than its caller. Nothing is retried
// here: each early return ends the matter until the next launch.
void tache_mise_a_jour(platform::App app) {
    // The task ends once the check is decided and any question answered: a
    // named thread lets the process's thread list tell when that is.
    platform::name_this_thread(nom_fil_mise_a_jour);
    // What a postponement write cut short by a crash left beside the record.
    if (const auto chemin = chemin_report(app)) platform::remove_stale_temporaries(*chemin);
    auto composant = app.component<ComposantMiseAJour>();
    if (!composant) return;
    // The update this launch follows did not happen: the user hears why, and
    // is not asked again before the next start.
    if (app.shared().states.has<EchecInstallateur>())
        if (const auto message = message_echec_installateur(app.state<EchecInstallateur>().statut.value_or(""))) {
            (void)montrer(app, {.message = *message,
                                .title = std::string(titre_dialogue_mise_a_jour),
                                .kind = platform::MessageKind::Info});
            return;
        }
    const auto updater = composant->updater(app);
    if (!updater) return;
    // Where the program cannot replace itself, nothing is asked, not even
    // of the update server.
    if (!updater->programme_remplacable()) return;
    // What a replacement cut short by a crash left beside the program.
    const auto &lieux = composant->emplacements_programme();
    for (const auto &chemin : {lieux.programme, lieux.precedente, lieux.essai})
        if (!chemin.empty()) platform::remove_stale_temporaries(chemin);
    const auto verification = updater->chercher();
    // A check that failed and a check that found nothing newer end alike, without a dialog.
    if (!verification || !*verification) return;
    const MiseAJourDisponible &mise_a_jour = **verification;
    const std::string version = mise_a_jour.version;
    // Read once, before the question, so the postponement runs from the check and not from the
    // answer. A check at 1000 answered at 4600 is put off until 87400, which is 1000 + 86400.
    const std::uint64_t heure = heure_verification();
    if (report_en_cours(app, version, heure)) return;

    if (montrer(app, question_mise_a_jour(version))) {
        installer_mise_a_jour(app, mise_a_jour, *updater);
        return;
    }
    reporter(app, version, heure);
}

namespace {

// Scheme, host and port must all match; the same host on another port is not the site. The site's
// origin is parsed on the first call only, and if it did not parse, no page would match.
bool page_du_site(const platform::Url &adresse) {
    static const auto site = platform::parse_url(navigation::origine_site);
    return site && adresse.scheme == site->scheme && adresse.host == site->host && adresse.port == site->port;
}

} // namespace

void sur_chargement_page(const platform::App &app, platform::PageLoad evenement, const platform::Url &adresse) {
    if (evenement != platform::PageLoad::Finished) return;
    auto composant = app.component<ComposantMiseAJour>();
    if (!composant) return;
    const auto &local = app.config().local_assets;
    // The disk is written off the UI thread: the hook returns at once.
    if (page_d_accueil(adresse, local.scheme, local.host) && composant->prendre_preuve())
        app.spawn([composant, version = app.config().version] { composant->prouver(version); });
    if (!page_du_site(adresse)) return;
    // The notice is taken before it is shown, and given back when the window is missing or the
    // script is refused, so that a later page of the site can try again. avis_donne is spawned
    // only once the script has been accepted.
    auto avis = composant->prendre_avis();
    if (!avis) return;
    auto fenetre = app.window(shell::label_principale);
    if (!fenetre || !fenetre->evaluate(script_avis_retour(*avis))) {
        composant->rendre_avis(std::move(*avis));
        return;
    }
    app.spawn([composant] { composant->avis_donne(); });
}

void lancer_tache_mise_a_jour(platform::App &app) {
    // The task captures a copy of `app`, because the reference may be gone when the thread runs.
    app.spawn([app] { tache_mise_a_jour(app); });
}

} // namespace bramolet::mises_a_jour
