#pragma once
// The update sequence of one launch: check, question, postponement, the
// page's consent, the notice, the download with its progress in the title,
// the installation and restart, or the failure dialog.

#include "platform/app.hpp"
#include "platform/dialogs.hpp"
#include "updates/manifeste.hpp"
#include "updates/updater.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::mises_a_jour {

// How long the page may take to answer whether an update may install (it
// may ask its user), and how often its answer is looked for.
inline constexpr std::chrono::milliseconds PATIENCE_ACCORD{600'000};
inline constexpr std::chrono::milliseconds ACCORD_PAUSE{100};

inline constexpr std::string_view titre_dialogue_mise_a_jour = "Mise à jour de Bramolet";
inline constexpr std::string_view titre_installation = "Bramolet — installation de la mise à jour…";
inline constexpr std::string_view titre_normal = "Bramolet";
inline constexpr std::string_view libelle_installer = "Installer";
inline constexpr std::string_view libelle_plus_tard = "Plus tard";

[[nodiscard]] std::string message_question(std::string_view version);
// The question, owned by `principale` (a window that no longer exists owns nothing).
[[nodiscard]] platform::MessageDialog question_mise_a_jour(std::string_view version);
// The failure dialog: one OK button with the platform's label, no owner.
[[nodiscard]] platform::MessageDialog dialogue_echec(std::string_view erreur);
[[nodiscard]] std::string message_echec(std::string_view erreur, std::string_view hote_site);
// The Windows installer that an update started could not replace the
// program (status 10: the program still ran; 11: its files could not be
// written). It then starts the program in place again with its status in
// this variable, taken out of the environment at start-up.
inline constexpr const char *variable_echec_installateur = "BRAMOLET_ECHEC_INSTALLATION";
struct EchecInstallateur {
    std::optional<std::string> statut;
};
// What the user is told of that status; nothing for a status the
// installer does not give.
[[nodiscard]] std::optional<std::string> message_echec_installateur(std::string_view statut);
[[nodiscard]] std::string script_avis();
[[nodiscard]] std::string script_retrait_avis();
[[nodiscard]] std::string titre_progression(std::uint64_t pourcentage);

// The title during the download: a new title only when the whole percentage changes.
struct Progression {
    bool fenetre = false;
    std::uint64_t recus = 0;
    std::uint64_t dernier = std::numeric_limits<std::uint64_t>::max();
    [[nodiscard]] std::optional<std::string> morceau(std::size_t longueur, std::optional<std::uint64_t> total);
};

// Wall-clock seconds since the epoch; 0 before it.
[[nodiscard]] std::uint64_t heure_verification();

// The whole sequence; started once by `mise_en_place`, off the UI thread.
void tache_mise_a_jour(platform::App app);
// Asks the page, then downloads, verifies and hands over. A page that does
// not agree within `patience` (it declined) keeps the program as it is.
void installer_mise_a_jour(platform::App &app, const mises_a_jour::MiseAJourDisponible &mise_a_jour,
                           const Updater &updater, std::chrono::milliseconds patience = PATIENCE_ACCORD);
// Clears the confirmation flag (the state navigation::MiseAJourConfirmee),
// then asks the page; false when the script could not be handed over.
[[nodiscard]] bool demander_accord(platform::App &app);
// Polls the confirmation flag, ACCORD_PAUSE apart, for `patience` at most.
[[nodiscard]] bool attendre_accord(const platform::App &app, std::chrono::milliseconds patience = PATIENCE_ACCORD);
void echec_installation(platform::App &app, const platform::Error &erreur);

// A page of `principale` has loaded (the shell's page-load hook, on the UI
// thread; returns at once): the start page proves a new version on trial,
// and the first page of the site shows the notice of a return, once.
void sur_chargement_page(const platform::App &app, platform::PageLoad evenement, const platform::Url &adresse);

// Starts the task (from the set-up hook), on a thread of this name.
inline constexpr const char *nom_fil_mise_a_jour = "bramolet-maj";
void lancer_tache_mise_a_jour(platform::App &app);

} // namespace bramolet::mises_a_jour
