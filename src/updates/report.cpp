/*
 * Remembers one refused version and the second until which it is not offered, as a small JSON
 * object. reporter and ecarter both build it with texte_report, and report_en_cours reads it back
 * and compares it with the version found. There is a single file, so a new refusal replaces the
 * earlier one. Content that cannot be read or has another shape counts as no postponement, and the
 * question is asked.
 */
#include "updates/report.hpp"

#include "platform/file.hpp"
#include "platform/utf8.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace bramolet::mises_a_jour {
namespace {

// The record is a few dozen bytes; a larger file is not one the program wrote.
constexpr std::uintmax_t taille_maximale_report = 1 << 20;

} // namespace

std::optional<std::filesystem::path> chemin_report(const platform::App &app) {
    const auto &dossier = app.paths().data_dir;
    if (dossier.empty()) return std::nullopt;
    return dossier / nom_fichier_report;
}

bool report_en_cours_selon(std::string_view contenu, std::string_view version, std::uint64_t heure) {
    // The JSON reader would skip a byte-order mark; the record is written without one.
    if (contenu.starts_with("\xEF\xBB\xBF") || !platform::is_valid_utf8(contenu)) return false;
    // With exceptions turned off, malformed text comes back as a discarded value, tested on the
    // next line.
    const auto valeur = nlohmann::json::parse(contenu, nullptr, false);
    if (valeur.is_discarded() || !valeur.is_object()) return false;
    const auto v = valeur.find("version");
    if (v == valeur.end() || !v->is_string() || v->get_ref<const std::string &>() != version) return false;
    const auto jusqua = valeur.find("jusqua");
    // Refuses a negative or fractional number, such as -1 or 1.5, which the conversion below would
    // turn into some other time.
    if (jusqua == valeur.end() || !jusqua->is_number_unsigned()) return false;
    // The end itself is excluded: with a "jusqua" of 87400, the question is held back at 87399 and
    // asked again at 87400.
    return heure < jusqua->get<std::uint64_t>();
}

std::string texte_report(std::string_view version, std::uint64_t heure) {
    const auto maximum = std::numeric_limits<std::uint64_t>::max();
    // Compared by subtraction because the sum itself could wrap to a small number. ecarter relies
    // on this: it passes the greatest value and gets it back unchanged.
    const std::uint64_t jusqua = heure > maximum - DUREE_REPORT ? maximum : heure + DUREE_REPORT;
    nlohmann::json record = nlohmann::json::object(); // members come out in key order
    record["jusqua"] = jusqua;
    record["version"] = std::string(version);
    // The default handler would throw on invalid UTF-8 in the version; this one writes a
    // replacement character.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool report_en_cours(const platform::App &app, std::string_view version, std::uint64_t heure) {
    const auto chemin = chemin_report(app);
    if (!chemin) return false;
    const auto contenu = lire_fichier_report(*chemin);
    return contenu && report_en_cours_selon(*contenu, version, heure);
}

void reporter(const platform::App &app, std::string_view version, std::uint64_t heure) {
    if (const auto chemin = chemin_report(app)) ecrire_fichier_report(*chemin, texte_report(version, heure));
}

void ecarter(const platform::App &app, std::string_view version) {
    if (const auto chemin = chemin_report(app))
        ecrire_fichier_report(*chemin, texte_report(version, std::numeric_limits<std::uint64_t>::max()));
}

std::optional<std::string> lire_fichier_report(const std::filesystem::path &chemin) {
    auto contenu = platform::read_small_file(chemin, taille_maximale_report);
    if (!contenu) return std::nullopt;
    return std::move(*contenu);
}

void ecrire_fichier_report(const std::filesystem::path &chemin, std::string_view contenu) {
    (void)platform::write_file_atomically(chemin, contenu);
}

} // namespace bramolet::mises_a_jour
