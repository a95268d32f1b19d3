// The files of a launch's argument list, on random arguments and directories,
// under the system's path rules and the other platform's.
#include "entree.hpp"
#include "files/reception.hpp"

#include <algorithm>
#include <numeric>

using namespace bramolet;
using namespace bramolet::fichiers;

namespace {

// A made-up file system: what a path names follows from its own bytes, so
// that every kind of answer comes up without touching the disk.
std::optional<platform::FileInfo> informations_inventees(const Chemin &chemin) {
    const auto somme = std::accumulate(chemin.begin(), chemin.end(), 0u,
                                       [](unsigned s, char c) { return s * 31 + static_cast<unsigned char>(c); });
    switch (somme % 4) {
    case 0:
        return std::nullopt;
    case 1:
        return platform::FileInfo{.size = somme, .directory = true};
    case 2:
        return platform::FileInfo{.size = somme, .regular = false};
    default:
        return platform::FileInfo{.size = somme, .regular = true};
    }
}

} // namespace

// Input: a first byte choosing the rules and whether a working directory is
// given, then the directory and the arguments separated by zero bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const auto choix = donnees[0];
    const auto parties = fuzz::champs(fuzz::texte(donnees + 1, taille - 1));
    const std::vector<std::string> arguments(parties.begin() + 1, parties.end());
    const std::optional<std::string_view> repertoire =
        (choix & 2) ? std::optional<std::string_view>(parties[0]) : std::nullopt;
    const Systeme systeme{informations_inventees, (choix & 1) ? regles_windows : regles_posix};

    const auto fichiers = fichiers_des_arguments(arguments, repertoire, systeme);
    fuzz::exiger(fichiers.size() + 1 <= std::max<std::size_t>(arguments.size(), 1),
                 "at most one file per argument after the first");
    for (const auto &fichier : fichiers) {
        const auto ext = extension_minuscule(fichier, systeme.regles);
        fuzz::exiger(ext && std::ranges::find(EXTENSIONS_ACCEPTEES, *ext) != EXTENSIONS_ACCEPTEES.end(),
                     "every file has an accepted extension");
        const auto infos = informations_inventees(fichier);
        fuzz::exiger(infos && !infos->directory, "every file exists and is no directory");
    }
    return 0;
}
