// The update manifest: what makes it valid, and when it offers an update.

#include "updates/manifeste.hpp"
#include "updates/updater.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

namespace {

// Runs small JSON manifests through reading and evaluation against an installed version 1.3.1, and
// compares a one-line summary of the outcome. Each row of the table becomes its own test for the
// Windows target, while the key order for Linux is checked separately. The date check that the
// manifest's pub_date has to pass is also tested directly, with its own lists of valid and invalid
// texts.
struct Cas {
    const char *nom;
    const char *manifeste;
    // "erreur", "aucune", or "<version> <url>" of the available update.
    const char *attendu;
};

// Flattens the nested result into one text so that a table can hold it. A manifest that cannot be
// read and one that cannot be evaluated both give "erreur"; an offered update gives version, url
// and signature, separated by spaces.
std::string evaluer(const char *texte, const Cible &cible) {
    const auto manifeste = lire_manifeste(texte);
    if (!manifeste) return "erreur";
    const auto resultat = evaluer_manifeste(*manifeste, *lire_version("1.3.1"), cles_plateforme(cible));
    if (!resultat) return "erreur";
    // The evaluation succeeded but holds no update: the manifest is valid and its version is not
    // newer than 1.3.1.
    if (!*resultat) return "aucune";
    return (*resultat)->version + " " + (*resultat)->url + " " + (*resultat)->signature;
}

// Lets GoogleTest print a failing parameter by its name instead of dumping the bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const Cas &c) {
    return os << c.nom;
}

class Manifestes : public ::testing::TestWithParam<Cas> {};

TEST_P(Manifestes, Windows) {
    EXPECT_EQ(evaluer(GetParam().manifeste, cible_windows), GetParam().attendu);
}

// A macro and not a constant, because only adjacent literals are joined by the compiler into the
// single JSON text of a row.
#define SIG R"("signature":"s")"
// When "platforms" is present, the url and signature at the top no longer count, so a manifest
// without a matching key is an error. The target's own key order decides, not the order in the
// JSON, and an entry lacking its signature is passed over for the next key. 1.3.1-rc.1 ranks below
// 1.3.1 and offers nothing. The final lambda names each test after nom, which must therefore be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cas, Manifestes,
    ::testing::Values(
        Cas{"url_et_signature_au_sommet", R"({"version":"1.4.0","url":"https://x/p",)" SIG "}", "1.4.0 https://x/p s"},
        Cas{"v_en_tete", R"({"version":"v1.4.0","url":"https://x/p",)" SIG "}", "1.4.0 https://x/p s"},
        Cas{"nom_a_la_place", R"({"name":"1.4.0","url":"https://x/p",)" SIG "}", "1.4.0 https://x/p s"},
        Cas{"version_et_nom", R"({"version":"1.4.0","name":"1.4.0","url":"https://x/p",)" SIG "}", "erreur"},
        Cas{"sans_version", R"({"url":"https://x/p",)" SIG "}", "erreur"},
        Cas{"version_nombre", R"({"version":1,"url":"https://x/p",)" SIG "}", "erreur"},
        Cas{"version_invalide", R"({"version":"1.4","url":"https://x/p",)" SIG "}", "erreur"},
        Cas{"meme_version", R"({"version":"1.3.1","url":"https://x/p",)" SIG "}", "aucune"},
        Cas{"plus_ancienne", R"({"version":"1.2.9","url":"https://x/p",)" SIG "}", "aucune"},
        Cas{"pre_publication_de_la_courante", R"({"version":"1.3.1-rc.1","url":"https://x/p",)" SIG "}", "aucune"},
        Cas{"pre_publication_suivante", R"({"version":"1.4.0-beta.1","url":"https://x/p",)" SIG "}",
            "1.4.0-beta.1 https://x/p s"},
        Cas{"sans_signature", R"({"version":"1.4.0","url":"https://x/p"})", "erreur"},
        Cas{"sans_url", R"({"version":"1.4.0",)" SIG "}", "erreur"},
        Cas{"date_valide", R"({"version":"1.4.0","pub_date":"2026-12-14T01:02:03.25+01:00","url":"u",)" SIG "}",
            "1.4.0 u s"},
        Cas{"date_invalide", R"({"version":"1.4.0","pub_date":"14/12/2026","url":"u",)" SIG "}", "erreur"},
        Cas{"date_nombre", R"({"version":"1.4.0","pub_date":5,"url":"u",)" SIG "}", "erreur"},
        Cas{"notes_ignorees", R"({"version":"1.4.0","notes":"n","autre":[1],"url":"u",)" SIG "}", "1.4.0 u s"},
        Cas{"premiere_cle",
            R"({"version":"1.4.0","platforms":{"windows-x86_64":{"url":"b","signature":"sb"},)"
            R"("windows-x86_64-nsis":{"url":"a","signature":"sa"}}})",
            "1.4.0 a sa"},
        Cas{"seconde_cle_si_la_premiere_est_incomplete",
            R"({"version":"1.4.0","platforms":{"windows-x86_64-nsis":{"url":"a"},)"
            R"("windows-x86_64":{"url":"b","signature":"sb"}}})",
            "1.4.0 b sb"},
        Cas{"aucune_cle",
            R"({"version":"1.4.0","platforms":{"linux-x86_64":{"url":"a","signature":"s"}},"url":"u",)" SIG "}",
            "erreur"},
        Cas{"plateformes_pas_objet", R"({"version":"1.4.0","platforms":[],"url":"u",)" SIG "}", "erreur"},
        Cas{"pas_un_objet", R"(["1.4.0"])", "erreur"}, Cas{"pas_du_json", "version: 1.4.0", "erreur"},
        Cas{"vide", "", "erreur"}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(Manifestes, LinuxCherchePuisLaCleSansGenre) {
    EXPECT_EQ(evaluer(R"({"version":"1.4.0","platforms":{"linux-x86_64-elf":{"url":"a","signature":"sa"},)"
                      R"("linux-x86_64":{"url":"b","signature":"sb"}}})",
                      cible_linux),
              "1.4.0 a sa");
    // With the more specific key absent, the lookup falls back to the plain one.
    EXPECT_EQ(evaluer(R"({"version":"1.4.0","platforms":{"linux-x86_64":{"url":"b","signature":"sb"}}})", cible_linux),
              "1.4.0 b sb");
}

TEST(DateRfc3339, Table) {
    // Lower-case t and z, a leap second (second 60) and 29 February of a leap year are all valid.
    for (const char *valide : {"2026-12-14T01:02:03Z", "2026-12-14t01:02:03z", "2024-02-29T23:59:60Z",
                               "2026-12-14T01:02:03.123456789-05:30", "0001-01-01T00:00:00+00:00"})
        EXPECT_TRUE(date_rfc3339(valide)) << valide;
    // Each text breaks one rule: a missing time or offset, a value out of range, 29 February in
    // the common year 2026, a point with no digits after it, an offset without its colon, a space
    // for the T, a trailing space, or a two-digit year.
    for (const char *invalide :
         {"2026-12-14", "2026-12-14T01:02:03", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-12-14T24:00:00Z",
          "2026-12-14T01:60:00Z", "2026-12-14T01:02:03.Z", "2026-12-14T01:02:03+0100", "2026-12-14 01:02:03Z",
          "2026-12-14T01:02:03+24:00", "2026-12-14T01:02:03Z ", "26-12-14T01:02:03Z"})
        EXPECT_FALSE(date_rfc3339(invalide)) << invalide;
}

} // namespace
