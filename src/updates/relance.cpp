#include "updates/relance.hpp"

#include "platform/utf8.hpp"

namespace bramolet::mises_a_jour {

std::filesystem::path chemin_fichiers_relance(const std::filesystem::path &dossier_donnees) {
    return dossier_donnees / std::filesystem::path(platform::path_from_utf8(nom_fichiers_relance));
}

Relance laisser_fichiers_relance(platform::Files &disque, const std::filesystem::path &dossier_donnees,
                                 const std::filesystem::path &programme, const std::vector<std::string> &fichiers) {
    if (fichiers.empty()) return {};
    if (dossier_donnees.empty()) return {fichiers, false};
    std::vector<std::string> arguments{platform::utf8_of(programme)};
    arguments.insert(arguments.end(), fichiers.begin(), fichiers.end());
    const std::string message = platform::encode_launch_message("", arguments);
    // What the next start could not read back is better on the line, even
    // cut short.
    if (message.size() > platform::max_launch_message_size) return {fichiers, false};
    if (!disque.replace_atomically(chemin_fichiers_relance(dossier_donnees), message)) return {fichiers, false};
    return {{}, true};
}

void reprendre_fichiers_relance(platform::Files &disque, const std::filesystem::path &dossier_donnees) {
    (void)disque.remove(chemin_fichiers_relance(dossier_donnees));
}

std::optional<platform::LaunchMessage> prendre_fichiers_relance(platform::Files &disque,
                                                                const std::filesystem::path &dossier_donnees) {
    if (dossier_donnees.empty()) return std::nullopt;
    const auto chemin = chemin_fichiers_relance(dossier_donnees);
    const auto octets = disque.read_small(chemin, platform::max_launch_message_size);
    // Gone before it is used, whatever it holds: a record that made this
    // start fail must not make the next one fail too, and one too large to
    // be ours is nobody's.
    (void)disque.remove(chemin);
    if (!octets) return std::nullopt;
    return platform::decode_launch_message(*octets);
}

} // namespace bramolet::mises_a_jour
