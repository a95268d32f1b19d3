#include "updates/report.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <limits>

namespace bramolet {
namespace {

bool utf8_valide(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, point = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto suite = static_cast<unsigned char>(s[i + k]);
            if ((suite & 0xC0) != 0x80) return false;
            point = (point << 6) | (suite & 0x3F);
        }
        if ((n == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (n == 3 && (point < 0x10000 || point > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> chemin_report(const platform::App &app) {
    const auto &dossier = app.paths().data_dir;
    if (dossier.empty()) return std::nullopt;
    return dossier / nom_fichier_report;
}

bool report_en_cours_selon(std::string_view contenu, std::string_view version, std::uint64_t heure) {
    // The JSON reader would skip a byte-order mark; the record is written without one.
    if (contenu.starts_with("\xEF\xBB\xBF") || !utf8_valide(contenu)) return false;
    const auto valeur = nlohmann::json::parse(contenu, nullptr, false);
    if (valeur.is_discarded() || !valeur.is_object()) return false;
    const auto v = valeur.find("version");
    if (v == valeur.end() || !v->is_string() || v->get_ref<const std::string &>() != version) return false;
    const auto jusqua = valeur.find("jusqua");
    if (jusqua == valeur.end() || !jusqua->is_number_unsigned()) return false;
    return heure < jusqua->get<std::uint64_t>();
}

std::string texte_report(std::string_view version, std::uint64_t heure) {
    const auto maximum = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t jusqua = heure > maximum - DUREE_REPORT ? maximum : heure + DUREE_REPORT;
    nlohmann::json record = nlohmann::json::object(); // members come out in key order
    record["jusqua"] = jusqua;
    record["version"] = std::string(version);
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

std::optional<std::string> lire_fichier_report(const std::filesystem::path &chemin) {
    std::error_code erreur;
    if (!std::filesystem::is_regular_file(chemin, erreur)) return std::nullopt;
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) return std::nullopt;
    std::string contenu((std::istreambuf_iterator<char>(flux)), {});
    if (flux.bad()) return std::nullopt;
    return contenu;
}

void ecrire_fichier_report(const std::filesystem::path &chemin, std::string_view contenu) {
    std::error_code ignoree;
    std::filesystem::create_directories(chemin.parent_path(), ignoree);
    std::ofstream flux(chemin, std::ios::binary | std::ios::trunc);
    flux.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
}

} // namespace bramolet
