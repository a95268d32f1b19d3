#pragma once
// The updater component: asks the update endpoint for its manifest,
// downloads the package, verifies it and hands it over.

#include "platform/app.hpp"
#include "platform/file.hpp"
#include "platform/http.hpp"
#include "updates/installeur.hpp"
#include "updates/manifeste.hpp"
#include "updates/retour.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::mises_a_jour {

// A package is held in memory until it is verified: beyond this it is refused.
inline constexpr std::uint64_t TAILLE_MAXIMALE_PAQUET = std::uint64_t{1} << 30;
// A manifest is a small document.
inline constexpr std::uint64_t TAILLE_MAXIMALE_MANIFESTE = std::uint64_t{1} << 20;

// The bare Linux program, or the NSIS installer on Windows.
inline const mises_a_jour::Cible cible_linux{"linux", "x86_64", "elf"};
inline const mises_a_jour::Cible cible_windows{"windows", "x86_64", "nsis"};

// What the program of that target takes as its package once unpacked: an
// installer on Windows, the program itself elsewhere.
[[nodiscard]] std::vector<GenrePaquet> genres_acceptes(const Cible &cible);

struct ReglagesMiseAJour {
    std::string point;        // the endpoint, placeholders allowed
    std::string cle_publique; // base64 of the minisign public-key file
    std::string version;      // the running version
    mises_a_jour::Cible cible = cible_linux;
    std::filesystem::path executable = {}; // replaced on Linux
    std::uint64_t taille_maximale = TAILLE_MAXIMALE_PAQUET;
    // What the new version must be started with, asked at the hand-off:
    // the files not yet delivered to the page (those already delivered must
    // not arrive twice).
    std::function<std::vector<std::string>()> arguments = {};
    // The disk the program file lies on.
    std::shared_ptr<platform::Files> fichiers = platform::system_files();
    // Where the files for the new version are left on Windows (relance.hpp);
    // without one, they go on the installer's command line.
    std::filesystem::path dossier_donnees = {};
};

// What follows a package handed over: Linux starts the new program itself;
// on Windows the installer does, once this program has ended (status 0).
enum class FinInstallation { Redemarrer, Quitter };

// "{{current_version}}", "{{target}}", "{{arch}}", "{{bundle_type}}" and
// their percent-encoded forms.
[[nodiscard]] std::string remplacer_variables(std::string point, const ReglagesMiseAJour &reglages);
[[nodiscard]] std::string user_agent(std::string_view version);

using SurMorceau = std::function<void(std::size_t longueur, std::optional<std::uint64_t> total)>;

class Updater {
public:
    Updater(ReglagesMiseAJour reglages, std::shared_ptr<platform::http::Client> client);

    // Fetches and reads the manifest: an error, no update (nullopt), or the
    // available update (not verified: only its package is signed).
    [[nodiscard]] platform::Result<std::optional<mises_a_jour::MiseAJourDisponible>> chercher() const;

    // The package whole, every chunk reported as it arrives.
    [[nodiscard]] platform::Result<std::string> telecharger(const mises_a_jour::MiseAJourDisponible &mise_a_jour,
                                                            const SurMorceau &sur_morceau) const;
    // A package whose signature, by the build's key, holds the version the
    // manifest announced: the only kind that can be installed.
    class PaquetVerifie {
        friend class Updater;
        PaquetVerifie(std::string octets, std::string version)
            : octets_(std::move(octets)), version_(std::move(version)) {}
        std::string octets_;
        std::string version_;
    };
    [[nodiscard]] platform::Result<PaquetVerifie> verifier(const mises_a_jour::MiseAJourDisponible &mise_a_jour,
                                                           std::string paquet) const;
    // The hand-off: the Linux program replaced (the version in place kept
    // beside it until the new one has shown that it starts, retour.hpp), or
    // the Windows installer started.
    [[nodiscard]] platform::Result<FinInstallation> installer(PaquetVerifie paquet) const;
    // Both: nothing is written before the package passed.
    [[nodiscard]] platform::Result<FinInstallation>
    verifier_et_installer(const mises_a_jour::MiseAJourDisponible &mise_a_jour, std::string paquet) const;

    // Whether this user can put a new version in place of the program where
    // it is: its folder written and its file renamed over, as the Linux
    // replacement does it and as the Windows installer, which runs with the
    // user's own rights, does it too. Asked before anything else: a program
    // that the system's packages installed (under /usr), or that lies in a
    // folder its user cannot write, would fail only after the user agreed.
    // Its updates come the way it was installed.
    [[nodiscard]] platform::Result<void> programme_remplacable() const;

    // What the new version is started with (ReglagesMiseAJour::arguments).
    [[nodiscard]] std::vector<std::string> arguments_relance() const;

    [[nodiscard]] platform::Result<FinInstallation>
    telecharger_et_installer(const mises_a_jour::MiseAJourDisponible &mise_a_jour, const SurMorceau &sur_morceau,
                             const std::function<void()> &fin) const;

private:
    ReglagesMiseAJour reglages_;
    std::shared_ptr<platform::http::Client> client_;
};

class ComposantMiseAJour : public platform::Component {
public:
    // What the new version is to open, asked at the hand-off.
    using Arguments = std::function<std::vector<std::string>(const platform::App &)>;
    // What an earlier version left for this one to open (relance.hpp),
    // given as a later launch's arguments and working folder.
    using Arrivee = std::function<void(platform::App &, std::vector<std::string> arguments, std::string dossier)>;
    // Without a client, the system's (trusting the build's test certificate
    // for localhost); without a disk, the real one.
    ComposantMiseAJour(std::string point, std::string cle_publique,
                       std::shared_ptr<platform::http::Client> client = nullptr, Arguments arguments = {},
                       std::shared_ptr<platform::Files> fichiers = nullptr, Arrivee arrivee = {});
    // Fails without a public key or with an endpoint that is not https.
    [[nodiscard]] platform::Result<Updater> updater(const platform::App &app) const;

    // Each start, before its window (after the single-instance guard, added
    // before it: a later launch that hands over is no start): the files an
    // earlier version left go to `arrivee` first; then a new version
    // on trial is counted, or put back after too many starts that did not
    // prove it, the previous version then running in this process's stead
    // with the same files; a return is to be told (retour.hpp).
    platform::Result<platform::BuildStep> on_prepare(platform::App &app) override;
    // True once, when this start is on trial: its start page loaded is the proof.
    [[nodiscard]] bool prendre_preuve() { return a_prouver_.exchange(false); }
    void prouver(std::string_view version) const;
    // What the user is to be told of a return, once; given back when no page
    // could show it, for the next one.
    [[nodiscard]] std::optional<std::string> prendre_avis();
    void rendre_avis(std::string avis);
    // The notice is in a page: it is not told again.
    void avis_donne() const;
    // The names of what an update leaves beside the program.
    [[nodiscard]] const Emplacements &emplacements_programme() const { return lieux_; }

private:
    std::string point_;
    std::string cle_publique_;
    std::shared_ptr<platform::http::Client> client_;
    Arguments arguments_;
    std::shared_ptr<platform::Files> fichiers_;
    Arrivee arrivee_;
    Emplacements lieux_;
    std::atomic<bool> a_prouver_{false};
    std::mutex verrou_avis_;
    std::optional<std::string> avis_;
};

} // namespace bramolet::mises_a_jour
