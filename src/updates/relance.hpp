#pragma once
// The files this version has not delivered to the page yet, left in the data
// folder for the version an installer starts in its place. A command line
// that goes through an installer comes back cut short (NSIS keeps 1024
// characters of it, some 12 paths from a deep folder); a file comes back
// whole. The record is a second launch's message (single_instance.hpp): any
// path arrives as it was sent. Whichever start is first takes it, so that
// it never outlives the next start: the new version, the old one an
// installer that failed starts again, or the user's own start when no
// installer started anything.

#include "platform/file.hpp"
#include "platform/single_instance.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::mises_a_jour {

inline constexpr std::string_view nom_fichiers_relance = ".fichiers-a-rouvrir";

[[nodiscard]] std::filesystem::path chemin_fichiers_relance(const std::filesystem::path &dossier_donnees);

// What the installer's command line is to carry of `fichiers` (absolute
// paths) once the rest is left on the disk for `programme`'s next start:
// nothing when the record is written, all of them as before when it cannot
// be (no data folder, a disk that refuses it), and nothing is left then.
struct Relance {
    std::vector<std::string> sur_la_ligne;
    bool laissee = false;
};
[[nodiscard]] Relance laisser_fichiers_relance(platform::Files &disque, const std::filesystem::path &dossier_donnees,
                                               const std::filesystem::path &programme,
                                               const std::vector<std::string> &fichiers);

// The installer did not start: what was left goes, since this version still
// holds those files.
void reprendre_fichiers_relance(platform::Files &disque, const std::filesystem::path &dossier_donnees);

// What an earlier version left, taken off the disk: a later launch's
// message, with no working folder (only absolute paths are delivered).
// nullopt when nothing lay there or what lay there is no whole record,
// which goes all the same.
[[nodiscard]] std::optional<platform::LaunchMessage>
prendre_fichiers_relance(platform::Files &disque, const std::filesystem::path &dossier_donnees);

} // namespace bramolet::mises_a_jour
