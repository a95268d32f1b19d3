#include "files/avis_telechargement.hpp"

#include "platform/downloads.hpp"
#include "platform/utf8.hpp"

#include <utility>

namespace bramolet::fichiers {
namespace {

// The folder part of `chemin`, whose final component starts at `debut`:
// without the separator before it, unless that separator is the root itself.
Chemin dossier_de(std::string_view chemin, std::size_t debut, const ReglesChemin &regles) {
    const std::string_view avec_separateur = chemin.substr(0, debut);
    const std::string_view sans = avec_separateur.substr(0, avec_separateur.empty() ? 0 : debut - 1);
    return Chemin(regles.dernier_composant(sans) ? sans : avec_separateur);
}

} // namespace

std::optional<AvisTelechargement> avis_telechargement(platform::DownloadEvent evenement, std::string_view ecrit,
                                                      std::string_view propose, const ReglesChemin &regles) {
    switch (evenement) {
    case platform::DownloadEvent::Requested:
        return std::nullopt;
    case platform::DownloadEvent::Failed: {
        AvisTelechargement avis;
        // The page's name reduced as the shell would have saved it, so that
        // it reads as the file the user asked for.
        avis.texte = propose.empty() ? "Le téléchargement a échoué."
                                     : "Le téléchargement de " + platform::plain_file_name(propose) + " a échoué.";
        return avis;
    }
    case platform::DownloadEvent::Finished: {
        const auto nom = regles.dernier_composant(ecrit);
        if (!nom) return std::nullopt;
        AvisTelechargement avis;
        avis.texte = "Téléchargement terminé : " + platform::replace_invalid_utf8(*nom);
        avis.chemin = Chemin(ecrit);
        avis.dossier = dossier_de(ecrit, static_cast<std::size_t>(nom->data() - ecrit.data()), regles);
        // A relative path says nothing of where the file is: named only.
        if (regles.absolu(ecrit))
            avis.actions = {{std::string(LIBELLE_OUVRIR), avis.chemin},
                            {std::string(LIBELLE_AFFICHER_DOSSIER), avis.dossier}};
        return avis;
    }
    }
    return std::nullopt;
}

platform::Notice notice_de(const AvisTelechargement &avis, std::shared_ptr<platform::Opener> ouvreur) {
    platform::Notice notice;
    notice.text = avis.texte;
    for (const ActionAvis &action : avis.actions)
        notice.actions.push_back({action.libelle, [ouvreur, cible = action.cible] { ouvreur->open(cible); }});
    return notice;
}

} // namespace bramolet::fichiers
