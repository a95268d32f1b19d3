/*
 * Parses, prints and orders semantic versions. lire_version peels the text from the right, build
 * metadata first, then the pre-release, then the three numbers, and gives nullopt at the first
 * part that breaks the rules. comparer relies on that strictness, notably on numeric pre-release
 * identifiers having no leading zeros.
 */
#include "updates/semver.hpp"

#include <algorithm>
#include <charconv>

namespace bramolet::mises_a_jour {
namespace {

bool chiffres(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifiant_valide(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Accepts "0" but not "01" or an empty text; a number beyond 64 bits makes from_chars fail and is
// refused too.
std::optional<std::uint64_t> nombre(std::string_view s) {
    if (!chiffres(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t valeur = 0;
    auto [fin, erreur] = std::from_chars(s.data(), s.data() + s.size(), valeur);
    if (erreur != std::errc{} || fin != s.data() + s.size()) return std::nullopt;
    return valeur;
}

// An empty piece is refused, so "", "a..b" and "a." all fail. The flag bans leading zeros in
// numeric pieces: "01" is refused in a pre-release but kept in build metadata.
std::optional<std::vector<std::string>> identifiants(std::string_view s, bool numeriques_stricts) {
    std::vector<std::string> liste;
    std::size_t debut = 0;
    while (true) {
        const auto point = s.find('.', debut);
        const auto morceau = s.substr(debut, point == std::string_view::npos ? std::string_view::npos : point - debut);
        if (!identifiant_valide(morceau)) return std::nullopt;
        if (numeriques_stricts && chiffres(morceau) && morceau.size() > 1 && morceau.front() == '0')
            return std::nullopt;
        liste.emplace_back(morceau);
        if (point == std::string_view::npos) return liste;
        debut = point + 1;
    }
}

// Numbers are compared as digit strings, so they may exceed 64 bits: "9" is below "10" by length,
// "12" below "15" by text. A number ranks below an identifier with letters.
std::strong_ordering comparer_identifiant(const std::string &a, const std::string &b) {
    const bool na = chiffres(a);
    const bool nb = chiffres(b);
    if (na && nb) {
        if (a.size() != b.size()) return a.size() <=> b.size(); // no leading zeros: longer is larger
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<VersionSemantique> lire_version(std::string_view texte) {
    VersionSemantique version;
    // The "+" must be handled before the "-", as metadata may contain hyphens: "1.2.3+a-b" has no
    // pre-release.
    if (const auto plus = texte.find('+'); plus != std::string_view::npos) {
        auto construction = identifiants(texte.substr(plus + 1), false);
        if (!construction) return std::nullopt;
        version.construction = std::move(*construction);
        texte = texte.substr(0, plus);
    }
    // The first hyphen separates; later ones belong to the identifier, so "1.0.0-a-b" has the
    // pre-release "a-b".
    if (const auto tiret = texte.find('-'); tiret != std::string_view::npos) {
        auto pre = identifiants(texte.substr(tiret + 1), true);
        if (!pre) return std::nullopt;
        version.pre_publication = std::move(*pre);
        texte = texte.substr(0, tiret);
    }
    const auto p1 = texte.find('.');
    if (p1 == std::string_view::npos) return std::nullopt;
    const auto p2 = texte.find('.', p1 + 1);
    if (p2 == std::string_view::npos) return std::nullopt;
    auto majeure = nombre(texte.substr(0, p1));
    auto mineure = nombre(texte.substr(p1 + 1, p2 - p1 - 1));
    auto correctif = nombre(texte.substr(p2 + 1));
    if (!majeure || !mineure || !correctif) return std::nullopt;
    version.majeure = *majeure;
    version.mineure = *mineure;
    version.correctif = *correctif;
    return version;
}

std::optional<VersionSemantique> lire_version_annoncee(std::string_view texte) {
    while (texte.starts_with('v'))
        texte.remove_prefix(1);
    return lire_version(texte);
}

std::string texte_version(const VersionSemantique &version) {
    std::string texte = std::to_string(version.majeure) + "." + std::to_string(version.mineure) + "." +
                        std::to_string(version.correctif);
    // The separator goes before the first identifier and dots before the rest: "rc" and "1" give
    // "-rc.1". An empty list adds nothing.
    auto joindre = [&texte](char separateur, const std::vector<std::string> &liste) {
        for (std::size_t i = 0; i < liste.size(); ++i) {
            texte += i == 0 ? separateur : '.';
            texte += liste[i];
        }
    };
    joindre('-', version.pre_publication);
    joindre('+', version.construction);
    return texte;
}

// Build metadata is left out, so versions that differ there alone are equal.
std::strong_ordering comparer(const VersionSemantique &a, const VersionSemantique &b) {
    if (auto c = a.majeure <=> b.majeure; c != 0) return c;
    if (auto c = a.mineure <=> b.mineure; c != 0) return c;
    if (auto c = a.correctif <=> b.correctif; c != 0) return c;
    const auto &pa = a.pre_publication;
    const auto &pb = b.pre_publication;
    if (pa.empty() || pb.empty()) return pa.empty() <=> pb.empty(); // without a pre-release is greater
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
        if (auto c = comparer_identifiant(pa[i], pb[i]); c != 0) return c;
    // When the shared identifiers are equal the longer list wins: 1.0.0-rc is below 1.0.0-rc.1.
    return pa.size() <=> pb.size();
}

} // namespace bramolet::mises_a_jour
