/*
 * Turns locale names into a list of spelling languages without duplicates, keeping the order in
 * which they first appear.
 */
#include "platform/languages.hpp"

#include <algorithm>

namespace bramolet::platform {
namespace {

// "ll" or "ll_CC" of a locale name; empty when it names no language.
std::string language_of(std::string name) {
    // With neither mark present, find_first_of gives npos and the name stays whole.
    name = name.substr(0, name.find_first_of(".@"));
    const auto letters = [](std::string_view s) {
        return std::ranges::all_of(s, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    };
    const std::string_view text(name);
    const std::string_view language = text.substr(0, text.find('_'));
    // The length test drops "C" (one letter) and "POSIX" (five).
    if (language.size() < 2 || language.size() > 3 || !letters(language)) return {};
    if (language.size() == text.size()) return name;
    const std::string_view country = text.substr(language.size() + 1);
    // A suffix that is not two letters is cut and the language kept: "es_419" gives "es".
    return country.size() == 2 && letters(country) ? name : std::string(language);
}

} // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string> &wanted,
                                            const std::vector<std::string> &locale_names) {
    std::vector<std::string> languages;
    const auto add = [&](const std::string &name) {
        const std::string language = language_of(name);
        // Compared after trimming, so "fr_FR.UTF-8" and "fr_FR@euro" count once, while "fr" and
        // "fr_FR" both stay.
        if (!language.empty() && std::ranges::find(languages, language) == languages.end())
            languages.push_back(language);
    };
    for (const auto &name : wanted)
        add(name);
    for (const auto &name : locale_names)
        add(name);
    return languages;
}

} // namespace bramolet::platform
