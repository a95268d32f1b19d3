#pragma once
// Downloads of the page: where one goes when the engine proposes no usable
// place, and, once a common document or picture has arrived, opening it with
// its default application.

#include "files/avis_telechargement.hpp"
#include "files/chemins.hpp"
#include "platform/opener.hpp"
#include "platform/window.hpp"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::fichiers {

// Opened after a successful download, compared with the lowercased extension.
inline constexpr std::array<std::string_view, 11> EXTENSIONS_OUVERTES{"docx", "xlsx", "jpeg", "pdf", "zip", "png",
                                                                      "jpg",  "svg",  "txt",  "csv", "ics"};

// Where each download in progress goes, by its address.
struct Destinations {
    std::mutex verrou;
    std::map<std::string, Chemin> chemins;
};

// What the download hook works with.
struct Telechargements {
    Destinations &destinations;
    platform::Opener &ouvreur;
    std::optional<Chemin> dossier; // the user's download folder, when known
    const ReglesChemin &regles = regles_natives();
    // Shows the notice of a download's end; none without it.
    std::function<void(const AvisTelechargement &)> avertir = {};
};

// The download hook: always lets the download go on. On a request, a
// relative destination becomes the download folder joined with its file name
// (the engine's proposal is the suggested name when `chemin` is empty); at a
// successful end, a file whose extension is in EXTENSIONS_OUVERTES is opened
// when a click in a site page started the download. Every end of a download
// it was asked for is told through `avertir`, with the name it was saved under.
[[nodiscard]] platform::DownloadDecision sur_telechargement(Telechargements &contexte,
                                                            platform::DownloadEvent evenement,
                                                            const platform::DownloadRequest &requete,
                                                            const std::string &chemin);

} // namespace bramolet::fichiers
