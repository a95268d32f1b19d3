#pragma once
// Handing a verified package over. Windows runs an installer (an NSIS
// executable or an MSI package, possibly inside a zip); Linux replaces the
// running program with the new one (an ELF executable, possibly inside a zip).

#include "platform/file.hpp"
#include "platform/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::mises_a_jour {

enum class GenrePaquet { Inconnu, ExecutableWindows, Msi, Zip, Elf };

inline constexpr std::string_view erreur_format = "invalid updater binary format";
inline constexpr std::string_view erreur_absent_archive = "binary for the current target not found in the archive";
inline constexpr std::string_view erreur_dossier_temporaire = "failed to create temporary directory";

// By the first bytes: "MZ", D0 CF 11 E0 A1 B1 1A E1, "PK\3\4", "\x7F" "ELF".
[[nodiscard]] GenrePaquet genre_paquet(std::string_view octets);

// The installer itself out of a package: the package when it is one of the
// accepted kinds, otherwise the first accepted file of a zip. Entries with
// "..", an absolute path or a link refuse the whole archive.
struct Installeur {
    GenrePaquet genre = GenrePaquet::Inconnu;
    std::string octets;
};
[[nodiscard]] platform::Result<Installeur> extraire_installeur(std::string paquet, std::vector<GenrePaquet> acceptes);

// Windows: the file name in the private temporary directory, and the
// arguments of the installer (CommandLineToArgvW quoting).
[[nodiscard]] std::string nom_fichier_installeur(GenrePaquet genre); // "bramolet-installer.exe" / ".msi"
[[nodiscard]] std::string ligne_installeur_nsis(const std::vector<std::string> &arguments_programme);
[[nodiscard]] std::string ligne_msiexec(const std::string &chemin_msi,
                                        const std::vector<std::string> &arguments_programme);

// Windows: what starts the installer written at `chemin`, with what command
// line: the NSIS installer itself, or the system's msiexec.exe for an MSI.
struct Lancement {
    std::filesystem::path programme;
    std::string parametres;
};
[[nodiscard]] Lancement lancement_installeur(GenrePaquet genre, const std::filesystem::path &chemin,
                                             const std::vector<std::string> &arguments_programme);

// Windows: writes the installer as "bramolet-installer.exe" or ".msi" into a
// new private temporary folder and starts it through the system's shell.
// When it cannot start, the folder goes and the error is the system's. When
// it starts, the folder stays: the installer runs from it after this
// program has ended.
[[nodiscard]] platform::Result<void> lancer_installeur(const Installeur &installeur,
                                                       const std::vector<std::string> &arguments_programme);

// Linux: writes the new program beside `executable`, then renames it over
// it. Nothing is left behind on failure.
[[nodiscard]] platform::Result<void>
remplacer_executable(platform::Files &fichiers, const std::filesystem::path &executable, std::string_view programme);

} // namespace bramolet::mises_a_jour
