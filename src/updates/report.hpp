#pragma once
// The postponement record: "Plus tard" stops the question about one version
// for 24 hours. One small JSON file in the per-user data folder.

#include "platform/app.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::mises_a_jour {

inline constexpr std::uint64_t DUREE_REPORT = 86400;
inline constexpr std::string_view nom_fichier_report = "mise-a-jour-reportee.json";

// The record's path, or nothing without a data folder.
[[nodiscard]] std::optional<std::filesystem::path> chemin_report(const platform::App &app);

// True when the question about `version` must not be asked at `heure`.
[[nodiscard]] bool report_en_cours(const platform::App &app, std::string_view version, std::uint64_t heure);
// Records the refusal of `version` until `heure` + DUREE_REPORT; errors are ignored.
void reporter(const platform::App &app, std::string_view version, std::uint64_t heure);
// Records the refusal of `version` for good ("jusqua" at its greatest): a
// version that could not start is not offered again, while another one is.
void ecarter(const platform::App &app, std::string_view version);

// The same decisions over the file's content, and the content written.
[[nodiscard]] bool report_en_cours_selon(std::string_view contenu, std::string_view version, std::uint64_t heure);
[[nodiscard]] std::string texte_report(std::string_view version, std::uint64_t heure);

// The file access, kept apart: a missing, unreadable or oversized file gives nothing.
[[nodiscard]] std::optional<std::string> lire_fichier_report(const std::filesystem::path &chemin);
// Creates the missing folders, then replaces the file atomically (a crash
// leaves the old record or the new one); failures are ignored.
void ecrire_fichier_report(const std::filesystem::path &chemin, std::string_view contenu);

} // namespace bramolet::mises_a_jour
