// The spelling languages: the program's first, then the user's from the
// locale names the system lists.

#include "platform/languages.hpp"

#include <gtest/gtest.h>

namespace {

using bramolet::platform::spelling_languages;
using Liste = std::vector<std::string>;

struct Cas {
    const char *nom;
    Liste locales;
    Liste attendues;
};

class Langues : public testing::TestWithParam<Cas> {};

TEST_P(Langues, TheProgramsThenTheUsers) {
    EXPECT_EQ(spelling_languages({"fr_FR"}, GetParam().locales), GetParam().attendues);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Langues,
    testing::Values(
        // What GLib lists for LANG=fr_FR.UTF-8: nothing beyond French.
        Cas{"francais", {"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr", "C"}, {"fr_FR", "fr"}},
        Cas{"allemand", {"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"}, {"fr_FR", "de_DE", "de"}},
        Cas{"plusieurs", {"en_GB.UTF-8", "en_GB", "en", "nl_BE", "nl", "C"}, {"fr_FR", "en_GB", "en", "nl_BE", "nl"}},
        Cas{"sans_langue", {"C.UTF-8", "C", "POSIX"}, {"fr_FR"}},
        Cas{"noms_etranges", {"", "x", "fr_FRANCE", "12_34", "ast_ES"}, {"fr_FR", "fr", "ast_ES"}}),
    [](const auto &info) { return std::string(info.param.nom); });

} // namespace
