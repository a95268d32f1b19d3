// Semantic versions: what parses, its normalised text, and precedence.

#include "updates/semver.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

using namespace bramolet::mises_a_jour;

namespace {

// Checks how versions are read, written back and ordered. The table goes through
// lire_version_annoncee, and what parses is compared again as text through texte_version.
// Precedence is checked with comparer on every pair of a sorted list. The two readers differ on
// the leading v: lire_version refuses it, lire_version_annoncee drops it.
struct CasLecture {
    const char *nom;
    const char *texte;
    std::optional<std::string> normalise; // nullopt: refused
};

std::ostream &operator<<(std::ostream &os, const CasLecture &c) {
    return os << c.nom;
}

class Lecture : public ::testing::TestWithParam<CasLecture> {};

TEST_P(Lecture, LitOuRefuse) {
    const auto &c = GetParam();
    const auto v = lire_version_annoncee(c.texte);
    // Stops the test on a mismatch, so c.normalise surely holds a value when it is read below.
    ASSERT_EQ(v.has_value(), c.normalise.has_value()) << c.texte;
    if (v) {
        EXPECT_EQ(texte_version(*v), *c.normalise);
    }
}

// 18446744073709551615 is the largest 64-bit number, and one more is refused. A leading zero is
// refused in the three numbers and in a numeric pre-release identifier, but allowed after the plus
// sign. Any lower-case v in front is dropped, even two; a capital V is not.
INSTANTIATE_TEST_SUITE_P(
    Versions, Lecture,
    ::testing::Values(
        CasLecture{"simple", "1.4.0", "1.4.0"}, CasLecture{"v_retire", "v1.4.0", "1.4.0"},
        CasLecture{"plusieurs_v", "vv2.0.1", "2.0.1"}, CasLecture{"pre_publication", "2.1.0-beta.1", "2.1.0-beta.1"},
        CasLecture{"construction", "1.0.0+build.5", "1.0.0+build.5"},
        CasLecture{"pre_et_construction", "1.0.0-rc.1+sha.5114f85", "1.0.0-rc.1+sha.5114f85"},
        CasLecture{"tiret_dans_identifiant", "1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
        CasLecture{"grand_nombre", "18446744073709551615.0.0", "18446744073709551615.0.0"},
        CasLecture{"depassement", "18446744073709551616.0.0", std::nullopt},
        CasLecture{"deux_parties", "1.4", std::nullopt}, CasLecture{"quatre_parties", "1.4.0.1", std::nullopt},
        CasLecture{"zero_en_tete", "01.4.0", std::nullopt}, CasLecture{"zero_en_tete_pre", "1.4.0-01", std::nullopt},
        CasLecture{"zero_en_tete_construction_permis", "1.4.0+01", "1.4.0+01"},
        CasLecture{"pre_vide", "1.4.0-", std::nullopt}, CasLecture{"identifiant_vide", "1.4.0-a..b", std::nullopt},
        CasLecture{"caractere_interdit", "1.4.0-bêta", std::nullopt}, CasLecture{"espace", "1.4.0 ", std::nullopt},
        CasLecture{"signe", "+1.4.0", std::nullopt}, CasLecture{"V_majuscule", "V1.4.0", std::nullopt},
        CasLecture{"vide", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(Precedence, SuitLOrdreDeSemVer) {
    // Neighbours are chosen where text order would fail: beta.2 comes before beta.11, and 1.2.0
    // before 1.10.0. A numeric identifier ranks below a word, as in alpha.1 before alpha.beta.
    const std::vector<std::string> ordre = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                            "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                                            "1.0.1",        "1.2.0",         "1.10.0",           "2.0.0"};
    for (std::size_t i = 0; i < ordre.size(); ++i) {
        for (std::size_t j = 0; j < ordre.size(); ++j) {
            const auto a = lire_version(ordre[i]);
            const auto b = lire_version(ordre[j]);
            ASSERT_TRUE(a && b);
            // The positions give the expected result: beta.2 at 4 against beta.11 at 5 must be
            // less, the swapped pair greater, and a version against itself equal.
            EXPECT_EQ(comparer(*a, *b), i <=> j) << ordre[i] << " vs " << ordre[j];
        }
    }
}

TEST(Precedence, IgnoreLaConstruction) {
    // Equal precedence therefore does not mean equal text.
    EXPECT_EQ(comparer(*lire_version("1.0.0+a"), *lire_version("1.0.0+b")), std::strong_ordering::equal);
}

TEST(Lecture, LeVNEstRetireQuePourLesVersionsAnnoncees) {
    EXPECT_FALSE(lire_version("v1.0.0"));
}

} // namespace
