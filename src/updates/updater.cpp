/*
 * Carries an update from the endpoint's manifest to a replaced program, and settles at the next
 * start whether the new version stays. In Updater the data goes one way: the manifest yields an
 * available update, its URL the package bytes, the signature check a PaquetVerifie, and installer
 * accepts nothing else. What follows a hand-over depends on the FinInstallation returned, which
 * the caller acts on. ComposantMiseAJour builds an Updater from the app's settings on request. Its
 * on_prepare must run before prouver or avis_donne, because it fills in the paths that both of
 * them use. The pending notice is shared under a mutex and the trial flag is atomic.
 */
#include "updates/updater.hpp"

#include "platform/facts.hpp"
#include "platform/process.hpp"
#include "updates/installeur.hpp"
#include "updates/minisign.hpp"
#include "updates/relance.hpp"
#include "updates/report.hpp"

#include <algorithm>
#include <bit>
#include <charconv>

namespace bramolet::mises_a_jour {

using namespace mises_a_jour;
namespace http = platform::http;

namespace {

// The search resumes after the inserted value, so a value that itself contains the pattern is not
// expanded again and the loop ends. The pattern must not be empty; the callers here build it from
// a fixed name and its braces.
void remplacer(std::string &texte, std::string_view motif, std::string_view valeur) {
    for (auto pos = texte.find(motif); pos != std::string::npos; pos = texte.find(motif, pos + valeur.size()))
        texte.replace(pos, motif.size(), valeur);
}

bool succes(long statut) {
    return statut >= 200 && statut < 300;
}

// Gives "404 Not Found", or "404" alone when the response carries no reason.
std::string texte_statut(const http::Response &reponse) {
    std::string texte = std::to_string(reponse.status);
    if (!reponse.reason.empty()) texte += " " + reponse.reason;
    return texte;
}

} // namespace

std::string remplacer_variables(std::string point, const ReglagesMiseAJour &reglages) {
    // The pairs hold references into `reglages`, which outlives this call, so no value is copied.
    const std::pair<std::string_view, const std::string &> variables[] = {
        {"current_version", reglages.version},
        {"target", reglages.cible.systeme},
        {"arch", reglages.cible.architecture},
        {"bundle_type", reglages.cible.genre},
    };
    for (const auto &[nom, valeur] : variables) {
        // The braces are matched plain, then encoded with upper-case and with lower-case hex
        // digits, because the search is case-sensitive.
        remplacer(point, "{{" + std::string(nom) + "}}", valeur);
        remplacer(point, "%7B%7B" + std::string(nom) + "%7D%7D", valeur);
        remplacer(point, "%7b%7b" + std::string(nom) + "%7d%7d", valeur);
    }
    return point;
}

std::string user_agent(std::string_view version) {
    return "bramolet-updater/" + std::string(version);
}

Updater::Updater(ReglagesMiseAJour reglages, std::shared_ptr<http::Client> client)
    : reglages_(std::move(reglages)), client_(std::move(client)) {}

platform::Result<std::optional<MiseAJourDisponible>> Updater::chercher() const {
    // Parsed before the request: without a valid running version there is nothing to compare the
    // manifest with, so no request is sent.
    const auto courante = lire_version(reglages_.version);
    if (!courante) return platform::fail("the running version is not a semantic version");
    std::string corps;
    const http::Handlers rappels{.on_response = {},
                                 .on_chunk = [&corps](std::string_view morceau) -> platform::Result<void> {
                                     // Tested before appending, so `corps` never exceeds the
                                     // limit: a body of exactly 1048576 bytes passes, one more
                                     // byte is refused.
                                     if (corps.size() + morceau.size() > TAILLE_MAXIMALE_MANIFESTE)
                                         return platform::fail("the manifest is too large");
                                     corps += morceau;
                                     return {};
                                 }};
    const http::Request requete{remplacer_variables(reglages_.point, reglages_), "application/json",
                                user_agent(reglages_.version)};
    const auto reponse = client_->get(requete, rappels);
    if (!reponse) return std::unexpected(reponse.error());
    // 204 must be tested before the general success check, which it would also pass: its empty
    // body would then be read as a manifest, and "no update" would turn into an error.
    if (reponse->status == 204) return std::nullopt;
    if (!succes(reponse->status)) return platform::fail("the update endpoint answered " + texte_statut(*reponse));
    const auto manifeste = lire_manifeste(corps);
    if (!manifeste) return std::unexpected(manifeste.error());
    return evaluer_manifeste(*manifeste, *courante, cles_plateforme(reglages_.cible));
}

namespace {

// A body of unknown length grows by powers of two up to the limit, never
// past it: while a larger buffer is filled from the old one, the two hold no
// more than the limit together. (The string's own growth would reach almost
// twice the limit.)
std::size_t capacite_suivante(std::uint64_t besoin, std::uint64_t limite) {
    // At least 1 MiB, so small first chunks do not cause a series of reallocations. With a limit
    // of 1 GiB, a need of 5 bytes gives 1 MiB and a need of 3 MiB gives 4 MiB; with a limit of 1.5
    // MiB, a need of 1.2 MiB gives 1.5 MiB rather than 2. The need must already be within the
    // limit, otherwise the result would be smaller than what was asked for.
    const std::uint64_t puissance = std::bit_ceil(std::max<std::uint64_t>(besoin, 1 << 20));
    return static_cast<std::size_t>(std::min(puissance, limite));
}

} // namespace

platform::Result<std::string> Updater::telecharger(const MiseAJourDisponible &mise_a_jour,
                                                   const SurMorceau &sur_morceau) const {
    std::string paquet;
    std::optional<std::uint64_t> total;
    const std::string trop_grand =
        "the package is larger than the limit of " + std::to_string(reglages_.taille_maximale) + " bytes";
    const http::Handlers rappels{.on_response = [&](const http::Response &reponse) -> platform::Result<void> {
                                     // Refused on the status, so that an error page's body is not
                                     // collected as a package.
                                     if (!succes(reponse.status))
                                         return platform::fail("Download request failed with status: " +
                                                               texte_statut(reponse));
                                     total = http::content_length(reponse);
                                     // An announced length beyond the limit is refused before
                                     // memory is reserved for it.
                                     if (total && *total > reglages_.taille_maximale) return platform::fail(trop_grand);
                                     // With a known length the buffer is allocated once, and the
                                     // growth in on_chunk is needed only if more bytes arrive than
                                     // were announced.
                                     if (total) paquet.reserve(*total);
                                     return {};
                                 },
                                 .on_chunk = [&](std::string_view morceau) -> platform::Result<void> {
                                     // The limit is applied again to the bytes really received,
                                     // since the length may not have been announced. This check
                                     // also keeps the need passed to capacite_suivante within its
                                     // limit.
                                     const std::uint64_t taille = paquet.size() + morceau.size();
                                     if (taille > reglages_.taille_maximale) return platform::fail(trop_grand);
                                     if (taille > paquet.capacity())
                                         paquet.reserve(capacite_suivante(taille, reglages_.taille_maximale));
                                     paquet += morceau;
                                     // The callback gets the length of this chunk, not the running
                                     // sum; `total` stays nullopt when no length was announced. An
                                     // empty callback is allowed.
                                     if (sur_morceau) sur_morceau(morceau.size(), total);
                                     return {};
                                 }};
    const http::Request requete{mise_a_jour.url, "application/octet-stream", user_agent(reglages_.version)};
    const auto reponse = client_->get(requete, rappels);
    if (!reponse) return std::unexpected(reponse.error());
    return paquet;
}

// The one place that builds a PaquetVerifie, whose constructor is private. The bytes are moved
// into it only after the check has succeeded, and the announced version goes with them because
// installer writes it in the record.
platform::Result<Updater::PaquetVerifie> Updater::verifier(const MiseAJourDisponible &mise_a_jour,
                                                           std::string paquet) const {
    if (auto verifie = verifier_paquet(paquet, mise_a_jour.signature, reglages_.cle_publique, mise_a_jour.version);
        !verifie)
        return std::unexpected(verifie.error());
    return PaquetVerifie(std::move(paquet), mise_a_jour.version);
}

platform::Result<FinInstallation> Updater::verifier_et_installer(const MiseAJourDisponible &mise_a_jour,
                                                                 std::string paquet) const {
    auto verifie = verifier(mise_a_jour, std::move(paquet));
    if (!verifie) return std::unexpected(verifie.error());
    return installer(std::move(*verifie));
}

// Only the system decides, not the architecture or the package type of the target. Any system
// other than Windows gets the ELF program.
std::vector<GenrePaquet> genres_acceptes(const Cible &cible) {
    if (cible.systeme == cible_windows.systeme) return {GenrePaquet::ExecutableWindows, GenrePaquet::Msi};
    return {GenrePaquet::Elf};
}

platform::Result<FinInstallation> Updater::installer(PaquetVerifie verifie) const {
    // Only the bytes are moved out: `version_` stays intact and is still needed for
    // garder_precedente below.
    std::string paquet = std::move(verifie.octets_);
    if (reglages_.cible.systeme == cible_windows.systeme) {
        auto installeur = extraire_installeur(std::move(paquet), genres_acceptes(reglages_.cible));
        if (!installeur) return std::unexpected(installeur.error());
        platform::Files &disque = *reglages_.fichiers;
        // Left before the installer is launched, because the installer starts the new version,
        // which must find them. What comes back in `sur_la_ligne` goes to the installer's command
        // line instead.
        const auto relance =
            laisser_fichiers_relance(disque, reglages_.dossier_donnees, reglages_.executable, arguments_relance());
        if (auto lance = lancer_installeur(*installeur, relance.sur_la_ligne); !lance) {
            // No new version will come to collect the files, so they are taken back, but only if
            // they were really left.
            if (relance.laissee) reprendre_fichiers_relance(disque, reglages_.dossier_donnees);
            return std::unexpected(lance.error());
        }
        return FinInstallation::Quitter;
    }
    auto installeur = extraire_installeur(std::move(paquet), genres_acceptes(reglages_.cible));
    if (!installeur) return std::unexpected(installeur.error());
    // The places beside the program and the replacement itself are both derived from this path, so
    // an empty one stops here, before anything is written.
    if (reglages_.executable.empty()) return platform::fail("the program's own path is unknown");
    platform::Files &fichiers = *reglages_.fichiers;
    const auto lieux = emplacements(reglages_.executable);
    // The order matters: the copy and the record must exist before the program file changes, or a
    // new version that fails to start would have nothing to return to.
    if (auto garde = garder_precedente(fichiers, lieux, verifie.version_, reglages_.version); !garde)
        return std::unexpected(garde.error());
    if (auto remplace = remplacer_executable(fichiers, reglages_.executable, installeur->octets); !remplace) {
        // The program in place was not replaced, so the copy and the record no longer describe a
        // trial and are removed.
        abandonner(fichiers, lieux);
        return std::unexpected(remplace.error());
    }
    return FinInstallation::Redemarrer;
}

platform::Result<void> Updater::programme_remplacable() const {
    if (reglages_.executable.empty()) return platform::fail("the program's own path is unknown");
    return reglages_.fichiers->check_replaceable(reglages_.executable);
}

std::vector<std::string> Updater::arguments_relance() const {
    return reglages_.arguments ? reglages_.arguments() : std::vector<std::string>{};
}

// `fin` marks the end of the download, not a success: it runs before the signature is checked, and
// not at all when the download fails. An empty `fin` is allowed.
platform::Result<FinInstallation> Updater::telecharger_et_installer(const MiseAJourDisponible &mise_a_jour,
                                                                    const SurMorceau &sur_morceau,
                                                                    const std::function<void()> &fin) const {
    auto paquet = telecharger(mise_a_jour, sur_morceau);
    if (!paquet) return std::unexpected(paquet.error());
    if (fin) fin();
    return verifier_et_installer(mise_a_jour, std::move(*paquet));
}

// A missing disk is replaced here, but a missing client stays null until updater(), because the
// system client needs the certificate from the app's configuration.
ComposantMiseAJour::ComposantMiseAJour(std::string point, std::string cle_publique,
                                       std::shared_ptr<http::Client> client, Arguments arguments,
                                       std::shared_ptr<platform::Files> fichiers, Arrivee arrivee)
    : point_(std::move(point)), cle_publique_(std::move(cle_publique)), client_(std::move(client)),
      arguments_(std::move(arguments)), fichiers_(fichiers ? std::move(fichiers) : platform::system_files()),
      arrivee_(std::move(arrivee)) {}

platform::Result<Updater> ComposantMiseAJour::updater(const platform::App &app) const {
    if (cle_publique_.empty()) return platform::fail("no update public key in this build");
    // The key is parsed here only to report a malformed one before any request; the settings carry
    // its text.
    if (auto cle = lire_cle_publique(cle_publique_); !cle) return std::unexpected(cle.error());
    if (!point_.starts_with("https://")) return platform::fail("the update endpoint is not an https address");
    // The package this system's distribution installs.
    const auto &cible = platform::platform_name() == cible_windows.systeme ? cible_windows : cible_linux;
    // The endpoint goes in with its placeholders, which chercher expands when it builds its
    // request.
    ReglagesMiseAJour reglages{point_, cle_publique_,          app.config().version,
                               cible,  app.paths().executable, TAILLE_MAXIMALE_PAQUET};
    // The lambda holds copies of the callback and of `app`, so the Updater does not depend on this
    // component or on the caller's reference staying alive. Without a callback the setting stays
    // empty and arguments_relance gives an empty list.
    if (arguments_) reglages.arguments = [arguments = arguments_, app] { return arguments(app); };
    reglages.fichiers = fichiers_;
    reglages.dossier_donnees = app.paths().data_dir;
    auto client = client_ ? client_ : http::system_client(app.config().trusted_certificate_pem);
    return Updater(std::move(reglages), std::move(client));
}

platform::Result<platform::BuildStep> ComposantMiseAJour::on_prepare(platform::App &app) {
    // Before a return to the previous version, which is started with them.
    if (auto laisses = prendre_fichiers_relance(*fichiers_, app.paths().data_dir); laisses && arrivee_)
        arrivee_(app, std::move(laisses->args), std::move(laisses->cwd));
    const auto &programme = app.paths().executable;
    // Without a path nothing can lie beside the program: `lieux_` stays empty, no trial is counted
    // and no notice is set.
    if (programme.empty()) return platform::BuildStep::Continue;
    lieux_ = emplacements(programme);
    auto demarrage = au_demarrage(*fichiers_, lieux_, app.config().version);
    if (demarrage.relancer) {
        (void)platform::continue_as_program(programme, arguments_ ? arguments_(app) : std::vector<std::string>{},
                                            app.paths().user_environment);
        // Only a failure comes back here: this version goes on this once,
        // and the next start is the previous one's.
    }
    // Kept until prendre_preuve exchanges it for false, so a start page that loads a second time
    // does not prove the version again.
    a_prouver_ = demarrage.a_prouver;
    if (demarrage.avis) {
        // The version that could not start is not offered again; a later
        // one will be.
        ecarter(app, demarrage.ecartee);
        // Taken only for the assignment, after ecarter has returned, so that call does not run
        // under the lock.
        std::lock_guard verrou(verrou_avis_);
        avis_ = std::move(demarrage.avis);
    }
    return platform::BuildStep::Continue;
}

// The qualified name is needed: inside the class, plain `prouver` would find this member and hide
// the free function that does the work.
void ComposantMiseAJour::prouver(std::string_view version) const {
    mises_a_jour::prouver(*fichiers_, lieux_, version);
}

// Empties the slot as it reads it: of two callers, the first gets the text and the second nullopt.
// The record on disk is untouched until avis_donne, so a notice that was taken but not shown is
// not lost with the process.
std::optional<std::string> ComposantMiseAJour::prendre_avis() {
    std::lock_guard verrou(verrou_avis_);
    return std::exchange(avis_, std::nullopt);
}

// Puts the text back for the next prendre_avis, replacing whatever is in the slot.
void ComposantMiseAJour::rendre_avis(std::string avis) {
    std::lock_guard verrou(verrou_avis_);
    avis_ = std::move(avis);
}

void ComposantMiseAJour::avis_donne() const {
    mises_a_jour::avis_donne(*fichiers_, lieux_);
}

} // namespace bramolet::mises_a_jour
