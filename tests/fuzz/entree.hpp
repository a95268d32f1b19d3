#pragma once
// What the fuzz targets share: the input as text, cut into fields at zero
// bytes (the last field takes the rest), and a check that stops the run with
// a message when a property of the code under test does not hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::fuzz {

inline std::string_view texte(const std::uint8_t *donnees, std::size_t taille) {
    return {reinterpret_cast<const char *>(donnees), taille};
}

// Every field between zero bytes; `maximum` caps the count, the last keeping the rest.
inline std::vector<std::string> champs(std::string_view entree, std::size_t maximum = SIZE_MAX) {
    std::vector<std::string> resultat;
    while (resultat.size() + 1 < maximum) {
        const auto fin = entree.find('\0');
        if (fin == std::string_view::npos) break;
        resultat.emplace_back(entree.substr(0, fin));
        entree.remove_prefix(fin + 1);
    }
    resultat.emplace_back(entree);
    return resultat;
}

// The field at `i`, or an empty one.
inline std::string_view champ(const std::vector<std::string> &tous, std::size_t i) {
    return i < tous.size() ? std::string_view(tous[i]) : std::string_view{};
}

inline void exiger(bool condition, const char *quoi) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", quoi);
    std::abort();
}

} // namespace bramolet::fuzz
