#include "files/telechargements.hpp"

#include "platform/file.hpp"

#include <algorithm>

namespace bramolet::fichiers {
namespace {

// An absolute proposal is kept as it is. With the folder /srv/dl, the relative a/b.pdf becomes
// /srv/dl/b.pdf: the proposal's own directories are dropped. Without a known folder or a file
// name, the proposal stays relative.
Chemin destination_de(const Telechargements &contexte, const std::string &propose) {
    if (contexte.regles.absolu(propose) || !contexte.dossier) return propose;
    const auto nom = contexte.regles.dernier_composant(propose);
    if (!nom) return propose;
    return contexte.regles.joindre(*contexte.dossier, *nom);
}

// Finds and erases under one lock, so of two end events for one stored address only the first gets
// the path.
std::optional<Chemin> oublier(Destinations &destinations, const std::string &adresse) {
    std::lock_guard verrou(destinations.verrou);
    auto entree = destinations.chemins.find(adresse);
    if (entree == destinations.chemins.end()) return std::nullopt;
    Chemin chemin = std::move(entree->second);
    destinations.chemins.erase(entree);
    return chemin;
}

void ouvrir_si_connu(Telechargements &contexte, const Chemin &chemin) {
    const auto ext = extension_minuscule(chemin, contexte.regles);
    if (!ext || std::ranges::find(EXTENSIONS_OUVERTES, *ext) == EXTENSIONS_OUVERTES.end()) return;
    if (!platform::file_info(chemin)) return;
    contexte.ouvreur.open(chemin);
}

void avertir(const Telechargements &contexte, platform::DownloadEvent evenement,
             const platform::DownloadRequest &requete, const Chemin &ecrit) {
    if (!contexte.avertir) return;
    if (auto avis = avis_telechargement(evenement, ecrit, requete.suggested_name, contexte.regles))
        contexte.avertir(*avis);
}

} // namespace

platform::DownloadDecision sur_telechargement(Telechargements &contexte, platform::DownloadEvent evenement,
                                              const platform::DownloadRequest &requete, const std::string &chemin) {
    const std::string &adresse = requete.url.href;
    switch (evenement) {
    case platform::DownloadEvent::Requested: {
        Chemin destination = destination_de(contexte, chemin.empty() ? requete.suggested_name : chemin);
        {
            std::lock_guard verrou(contexte.destinations.verrou);
            contexte.destinations.chemins.insert_or_assign(adresse, destination);
        }
        // The engine takes absolute destinations only; otherwise it keeps its own.
        if (!contexte.regles.absolu(destination)) return {true, {}};
        return {true, std::move(destination)};
    }
    case platform::DownloadEvent::Failed:
        // A download the hook never heard asked for (one the shell refused)
        // is no failure of the user's.
        if (oublier(contexte.destinations, adresse)) avertir(contexte, evenement, requete, chemin);
        return {true, {}};
    case platform::DownloadEvent::Finished: {
        const auto retenu = oublier(contexte.destinations, adresse);
        const Chemin ecrit = !chemin.empty() ? chemin : retenu.value_or(Chemin{});
        // What a page of another origin, or a page that no click started,
        // downloads is only saved: it must not open itself before the user.
        if (!ecrit.empty() && requete.clicked_in_site_page) ouvrir_si_connu(contexte, ecrit);
        avertir(contexte, evenement, requete, ecrit);
        return {true, {}};
    }
    }
    return {true, {}};
}

} // namespace bramolet::fichiers
