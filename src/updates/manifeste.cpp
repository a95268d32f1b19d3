/*
 * Reads an update manifest and decides whether it offers something newer. lire_manifeste checks
 * the JSON and the types of its members once, and keeps both the parsed version and the whole
 * document; evaluer_manifeste then compares versions and picks the download entry, trying the keys
 * in the order given. cles_plateforme builds such a list, the most specific key first. Bad input
 * comes back as an error, while a manifest with nothing newer is a success without a value.
 */
#include "updates/manifeste.hpp"

#include <algorithm>
#include <charconv>

namespace bramolet::mises_a_jour {
namespace {

using json = nlohmann::json;

// The length is tested first, so a range that runs past the end gives false instead of being read.
bool chiffres(std::string_view s, std::size_t debut, std::size_t n) {
    return debut + n <= s.size() &&
           std::all_of(s.begin() + debut, s.begin() + debut + n, [](char c) { return c >= '0' && c <= '9'; });
}

// Expects a range that chiffres has accepted; leading zeros are fine, so "08" gives 8.
int valeur(std::string_view s, std::size_t debut, std::size_t n) {
    int v = 0;
    std::from_chars(s.data() + debut, s.data() + debut + n, v);
    return v;
}

// mois must already lie in 1 to 12, as it indexes the table. 2024 and 2000 are leap years, 1900 is
// not.
int jours_du_mois(int annee, int mois) {
    static constexpr int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissextile = (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
    return mois == 2 && bissextile ? 29 : jours[mois - 1];
}

// A string member: absent, a string, or the wrong type (an error).
platform::Result<std::optional<std::string>> texte_optionnel(const json &objet, const char *cle) {
    const auto it = objet.find(cle);
    if (it == objet.end()) return std::nullopt;
    if (!it->is_string()) return platform::fail(std::string("the manifest's \"") + cle + "\" is not a string");
    return it->get<std::string>();
}

// An entry with both a "url" and a "signature" string, or nothing.
std::optional<std::pair<std::string, std::string>> entree(const json &objet) {
    if (!objet.is_object()) return std::nullopt;
    const auto url = objet.find("url");
    const auto signature = objet.find("signature");
    if (url == objet.end() || signature == objet.end() || !url->is_string() || !signature->is_string())
        return std::nullopt;
    return std::pair{url->get<std::string>(), signature->get<std::string>()};
}

} // namespace

std::vector<std::string> cles_plateforme(const Cible &cible) {
    const std::string base = cible.systeme + "-" + cible.architecture;
    // With "windows", "x86_64" and "msi" this gives "windows-x86_64-msi", then "windows-x86_64".
    return {base + "-" + cible.genre, base};
}

// The minimum of 20 is 19 characters up to the seconds plus at least one for the zone, which also
// makes the fixed positions and s[19] valid to read.
bool date_rfc3339(std::string_view s) {
    // date-fullyear "-" date-month "-" date-mday "T" time-hour ":" time-minute ":" time-second
    if (s.size() < 20 || !chiffres(s, 0, 4) || s[4] != '-' || !chiffres(s, 5, 2) || s[7] != '-' || !chiffres(s, 8, 2) ||
        (s[10] != 'T' && s[10] != 't') || !chiffres(s, 11, 2) || s[13] != ':' || !chiffres(s, 14, 2) || s[16] != ':' ||
        !chiffres(s, 17, 2))
        return false;
    const int annee = valeur(s, 0, 4), mois = valeur(s, 5, 2), jour = valeur(s, 8, 2);
    // The month is tested before jours_du_mois is called with it. "2024-02-29" passes and
    // "2023-02-29" does not.
    if (mois < 1 || mois > 12 || jour < 1 || jour > jours_du_mois(annee, mois)) return false;
    // A second of 60 is allowed for leap seconds.
    if (valeur(s, 11, 2) > 23 || valeur(s, 14, 2) > 59 || valeur(s, 17, 2) > 60) return false;
    std::size_t i = 19;
    if (s[i] == '.') {
        const auto debut = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        // A point must be followed by at least one digit.
        if (i == debut) return false;
    }
    const auto reste = s.substr(i);
    if (reste == "Z" || reste == "z") return true;
    // A numeric offset has exactly six characters, such as "+02:00"; an empty rest, meaning no
    // zone, fails here too.
    return reste.size() == 6 && (reste[0] == '+' || reste[0] == '-') && chiffres(reste, 1, 2) && reste[3] == ':' &&
           chiffres(reste, 4, 2) && valeur(reste, 1, 2) <= 23 && valeur(reste, 4, 2) <= 59;
}

platform::Result<Manifeste> lire_manifeste(std::string_view corps) {
    // With exceptions turned off, a syntax error yields a discarded value, which the next line
    // tests.
    json donnees = json::parse(corps, nullptr, false);
    if (donnees.is_discarded()) return platform::fail("the manifest is not valid JSON");
    if (!donnees.is_object()) return platform::fail("the manifest is not a JSON object");

    const bool avec_version = donnees.contains("version");
    const bool avec_nom = donnees.contains("name");
    if (avec_version && avec_nom) return platform::fail("the manifest has both \"version\" and \"name\"");
    // "name" may stand in for "version". With neither present, the lookup of "version" finds
    // nothing and the missing-version error follows.
    auto version = texte_optionnel(donnees, avec_nom ? "name" : "version");
    if (!version) return std::unexpected(version.error());
    if (!*version) return platform::fail("the manifest has no \"version\"");
    auto lue = lire_version_annoncee(**version);
    if (!lue) return platform::fail("the manifest's version \"" + **version + "\" is not a semantic version");

    // Only the types are checked here; the values are read again from the document when an entry
    // is chosen.
    for (const char *cle : {"notes", "url", "signature"})
        if (auto t = texte_optionnel(donnees, cle); !t) return std::unexpected(t.error());
    auto date = texte_optionnel(donnees, "pub_date");
    if (!date) return std::unexpected(date.error());
    if (*date && !date_rfc3339(**date)) return platform::fail("the manifest's \"pub_date\" is not an RFC 3339 date");
    // contains comes first because the [] operator on a mutable object would insert a null member
    // for a missing key.
    if (donnees.contains("platforms") && !donnees["platforms"].is_object())
        return platform::fail("the manifest's \"platforms\" is not an object");
    return Manifeste{std::move(*lue), std::move(donnees)};
}

platform::Result<std::optional<MiseAJourDisponible>>
evaluer_manifeste(const Manifeste &manifeste, const VersionSemantique &courante, std::span<const std::string> cles) {
    // An equal or older version is a normal outcome, so it returns an empty optional and not an
    // error.
    if (comparer(manifeste.version, courante) != std::strong_ordering::greater) return std::nullopt;
    const json &d = manifeste.donnees;
    std::optional<std::pair<std::string, std::string>> choisie;
    // Once "platforms" exists, the top-level "url" and "signature" are not consulted, even if no
    // key matches.
    if (const auto plateformes = d.find("platforms"); plateformes != d.end()) {
        for (const auto &cle : cles) {
            // An entry lacking either string leaves choisie empty, so the search goes on to the
            // next, more general key.
            if (const auto it = plateformes->find(cle); it != plateformes->end() && (choisie = entree(*it))) break;
        }
        if (!choisie) return platform::fail("the manifest has no entry for this platform");
    } else {
        choisie = entree(d);
        if (!choisie) return platform::fail("the manifest has no \"url\" and \"signature\"");
    }
    return MiseAJourDisponible{texte_version(manifeste.version), std::move(choisie->first), std::move(choisie->second),
                               d};
}

} // namespace bramolet::mises_a_jour
