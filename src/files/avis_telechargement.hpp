#pragma once
// What the window says once a download has ended: a French text that names
// the file as it was saved (or, after a failure, as the page offered it),
// and, when a file was saved, the buttons that open it or its folder.

#include "files/chemins.hpp"
#include "platform/opener.hpp"
#include "platform/window.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::fichiers {

inline constexpr std::string_view LIBELLE_OUVRIR = "Ouvrir";
inline constexpr std::string_view LIBELLE_AFFICHER_DOSSIER = "Afficher dans le dossier";

// A button of the notice: its label, and the path it hands to the default
// handler (a folder opens the file manager there).
struct ActionAvis {
    std::string libelle;
    Chemin cible;
    bool operator==(const ActionAvis &) const = default;
};

struct AvisTelechargement {
    std::string texte;
    Chemin chemin;  // the saved file; empty when nothing was saved
    Chemin dossier; // the folder that holds it; empty when nothing was saved
    std::vector<ActionAvis> actions;
    bool operator==(const AvisTelechargement &) const = default;
};

// The notice for a download's end. `ecrit` is the path the file was saved
// under (the name shown is its final component, numbered as the shell made
// it); `propose` is the name the page suggested, which a failure names, as
// no file of the numbered name is left. Nothing for a request, nor for a
// success without a path to name.
[[nodiscard]] std::optional<AvisTelechargement> avis_telechargement(platform::DownloadEvent evenement,
                                                                    std::string_view ecrit, std::string_view propose,
                                                                    const ReglesChemin &regles = regles_natives());

// The notice as a window shows it: each button hands its path to `ouvreur`.
[[nodiscard]] platform::Notice notice_de(const AvisTelechargement &avis, std::shared_ptr<platform::Opener> ouvreur);

} // namespace bramolet::fichiers
