/*
 * Reduces a launch's arguments to the paths of existing files with an accepted extension, and
 * hands them to the queue that feeds the page. Both entry points use the same filter and differ
 * when nothing is left: a later launch then brings the window forward, while files left by an
 * earlier run cause no action.
 */
#include "files/reception.hpp"

#include "files/remise.hpp"
#include "shell/configuration.hpp"

#include <algorithm>

namespace bramolet::fichiers {

bool extension_acceptee(std::string_view chemin, const ReglesChemin &regles) {
    const auto ext = extension_minuscule(chemin, regles);
    return ext && std::ranges::find(EXTENSIONS_ACCEPTEES, *ext) != EXTENSIONS_ACCEPTEES.end();
}

std::vector<Chemin> fichiers_des_arguments(const std::vector<std::string> &arguments,
                                           std::optional<std::string_view> repertoire, const Systeme &systeme) {
    std::vector<Chemin> gardes;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (!argument.empty() && argument.front() == '-') continue;
        Chemin chemin = argument;
        if (repertoire && !systeme.regles.absolu(chemin)) {
            // With no directory given, a relative path stays as it is and is looked up unresolved;
            // with an empty one it is dropped, while absolute paths still pass.
            if (repertoire->empty()) continue;
            chemin = systeme.regles.joindre(*repertoire, chemin);
        }
        const auto infos = systeme.informations(chemin);
        if (!infos || infos->directory) continue;
        // Compared in lower case, so "lettre.PDF" gives "pdf" and is kept.
        if (!extension_acceptee(chemin, systeme.regles)) continue;
        gardes.push_back(std::move(chemin));
    }
    return gardes;
}

} // namespace bramolet::fichiers

namespace bramolet::fichiers {

void sur_seconde_instance(platform::App &app, std::vector<std::string> arguments, std::string repertoire) {
    // The directory counts as given even when empty.
    auto chemins = fichiers::fichiers_des_arguments(arguments, repertoire);
    if (!chemins.empty()) {
        fichiers::ajouter_en_attente(app, std::move(chemins));
        return;
    }
    if (auto fenetre = app.window(shell::label_principale)) fichiers::ramener_fenetre(*fenetre);
}

void sur_fichiers_laisses(platform::App &app, std::vector<std::string> arguments, std::string repertoire) {
    if (auto chemins = fichiers::fichiers_des_arguments(arguments, repertoire); !chemins.empty())
        fichiers::ajouter_en_attente(app, std::move(chemins));
}

} // namespace bramolet::fichiers
