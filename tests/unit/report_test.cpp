// The postponement record: its exact text, and when it keeps the question back.

#include "fake_core.hpp"
#include "temp_dir.hpp"
#include "updates/report.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <iterator>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

namespace {

// Time is passed to the functions under test as a number of seconds, so no test depends on the
// machine's clock. This instant equals the jusqua in valide, which puts J - 1, J and J + 1 just
// before, on and just after the deadline.
constexpr std::uint64_t J = 1'800'000'000;

struct Cas {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *nom;
    std::string contenu;
    std::uint64_t heure;
    bool reporte;
};

// GoogleTest finds this by argument lookup and prints the case's name on failure instead of its
// raw bytes.
std::ostream &operator<<(std::ostream &os, const Cas &c) {
    return os << c.nom;
}

class Lecture : public ::testing::TestWithParam<Cas> {};

// The version asked about stays 1.4.0; only the content and the hour vary from case to case.
TEST_P(Lecture, DecideSelonLeContenu) {
    EXPECT_EQ(report_en_cours_selon(GetParam().contenu, "1.4.0", GetParam().heure), GetParam().reporte);
}

const std::string valide = R"({"jusqua":1800000000,"version":"1.4.0"})";

// The deadline is exclusive: J - 1 still holds the question back, J does not. Content that is not
// a whole, well-typed record counts as no postponement, so the user is asked. Some hours are
// chosen to expose a wrong reading: at hour 0, a -1 wrapped to an unsigned value would look like a
// far deadline, and 18446744073709551616 is 2^64, one past the largest value that fits. With the
// key doubled, keeping the first jusqua, 1, would give false at J - 1.
INSTANTIATE_TEST_SUITE_P(
    Cas, Lecture,
    ::testing::Values(
        Cas{"J_moins_1_ne_demande_rien", valide, J - 1, true}, Cas{"J_demande", valide, J, false},
        Cas{"apres_J", valide, J + 1, false}, Cas{"heure_zero", valide, 0, true},
        Cas{"autre_version", R"({"jusqua":1800000000,"version":"1.3.9"})", J - 1, false},
        Cas{"v_en_tete_differe", R"({"jusqua":1800000000,"version":"v1.4.0"})", J - 1, false},
        Cas{"espace_final_differe", R"({"jusqua":1800000000,"version":"1.4.0 "})", J - 1, false},
        Cas{"jusqua_texte", R"({"jusqua":"1800000000","version":"1.4.0"})", J - 1, false},
        Cas{"jusqua_fraction", R"({"jusqua":1800000000.5,"version":"1.4.0"})", J - 1, false},
        Cas{"jusqua_exposant", R"({"jusqua":1.8e9,"version":"1.4.0"})", J - 1, false},
        Cas{"jusqua_negatif", R"({"jusqua":-1,"version":"1.4.0"})", 0, false},
        Cas{"jusqua_hors_64_bits", R"({"jusqua":18446744073709551616,"version":"1.4.0"})", J, false},
        Cas{"jusqua_absent", R"({"version":"1.4.0"})", 0, false},
        Cas{"version_absente", R"({"jusqua":1800000000})", 0, false},
        Cas{"version_nombre", R"({"jusqua":1800000000,"version":140})", 0, false},
        Cas{"marque_d_ordre", "\xEF\xBB\xBF" + valide, J - 1, false},
        Cas{"membres_en_plus", R"({"a":1,"jusqua":1800000000,"version":"1.4.0","z":[null]})", J - 1, true},
        Cas{"espaces_autour", " \n\t" + valide + "\r\n ", J - 1, true},
        Cas{"cle_double_la_derniere_compte", R"({"jusqua":1,"version":"1.4.0","jusqua":1800000000})", J - 1, true},
        Cas{"texte_apres", valide + "x", J - 1, false}, Cas{"tableau", "[" + valide + "]", J - 1, false},
        Cas{"utf8_invalide",
            R"({"jusqua":1800000000,"version":"1.4.0","x":")"
            "\xC3\x28"
            R"("})",
            J - 1, false},
        Cas{"vide", "", 0, false}),
    [](const auto &info) { return std::string(info.param.nom); });

// The deadline is the given hour plus 86400: 1000 gives 87400. Near the top of the range the sum
// stops at the largest 64-bit value; wrapping round would give 86394, a deadline long past.
TEST(Ecriture, TexteCompactClesDansLOrdre) {
    EXPECT_EQ(texte_report("1.4.0", 1'000), R"({"jusqua":87400,"version":"1.4.0"})");
    EXPECT_EQ(texte_report("1.4.0-\"x\"", 0), R"({"jusqua":86400,"version":"1.4.0-\"x\""})");
    EXPECT_EQ(texte_report("1.4.0", UINT64_MAX - 5), R"({"jusqua":18446744073709551615,"version":"1.4.0"})");
}

// Binary mode keeps line endings as they lie on disk, so comparisons are byte for byte. A file
// that cannot be opened reads as an empty string.
std::string lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

TEST(Fichier, PlusTardCreeLeDossierPuisNeDemandePlusPendant24Heures) {
    TempDir temporaire;
    platform::Paths chemins;
    chemins.data_dir = temporaire.path() / "donnees" / "localhost.windows";
    support::FakeCore *core = nullptr;
    const auto app = support::make_fake_app(core, {}, chemins);

    // Nothing is written yet, not even the folder: a missing record means the question may be
    // asked.
    EXPECT_FALSE(report_en_cours(app, "1.4.0", J));
    reporter(app, "1.4.0", J);
    EXPECT_EQ(lire(chemins.data_dir / "mise-a-jour-reportee.json"), R"({"jusqua":1800086400,"version":"1.4.0"})");
    EXPECT_TRUE(report_en_cours(app, "1.4.0", J + DUREE_REPORT - 1));
    EXPECT_FALSE(report_en_cours(app, "1.4.0", J + DUREE_REPORT));
    // Same hour as the postponement, so only the version differs: putting off 1.4.0 does not
    // silence 1.5.0.
    EXPECT_FALSE(report_en_cours(app, "1.5.0", J));

    // A later refusal overwrites the whole file, even a longer one.
    std::ofstream(chemins.data_dir / "mise-a-jour-reportee.json") << std::string(200, ' ');
    reporter(app, "1.5.0", J);
    // Only the exact text can show leftovers here, since the reader accepts spaces around the
    // record.
    EXPECT_EQ(lire(chemins.data_dir / "mise-a-jour-reportee.json"), R"({"jusqua":1800086400,"version":"1.5.0"})");
}

// The default paths name no data folder, so there is nowhere to write. The same J is used for both
// calls: a postponement kept anywhere would still be in force.
TEST(Fichier, SansDossierDeDonneesRienNEstReporte) {
    support::FakeCore *core = nullptr;
    const auto app = support::make_fake_app(core);
    EXPECT_EQ(chemin_report(app), std::nullopt);
    reporter(app, "1.4.0", J);
    EXPECT_FALSE(report_en_cours(app, "1.4.0", J));
}

// A directory under the record's name can be neither read nor written as a file. Both calls must
// get through that without throwing, and the directory must still be there afterwards.
TEST(Fichier, UnDossierALaPlaceDuFichierNeReportePas) {
    TempDir temporaire;
    platform::Paths chemins;
    chemins.data_dir = temporaire.path();
    std::filesystem::create_directory(temporaire.path() / "mise-a-jour-reportee.json");
    support::FakeCore *core = nullptr;
    const auto app = support::make_fake_app(core, {}, chemins);
    EXPECT_FALSE(report_en_cours(app, "1.4.0", 0));
    reporter(app, "1.4.0", 0); // fails silently
    EXPECT_TRUE(std::filesystem::is_directory(temporaire.path() / "mise-a-jour-reportee.json"));
}

} // namespace
