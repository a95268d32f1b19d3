// A new version that does not start gives its place back: the record's
// transitions, what the user is told, and a crash at every moment of an
// update's life on a disk in memory, which never loses both versions.

#include "fake_files.hpp"
#include "updates/installeur.hpp"
#include "updates/retour.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

namespace {

const Emplacements lieux = emplacements(std::filesystem::path("bin") / "bramolet");

TEST(Emplacements, BesideTheProgramAndNamedAfterIt) {
    EXPECT_EQ(lieux.programme, std::filesystem::path("bin") / "bramolet");
    EXPECT_EQ(lieux.precedente, std::filesystem::path("bin") / "bramolet.precedente");
    EXPECT_EQ(lieux.essai, std::filesystem::path("bin") / "bramolet.mise-a-jour.json");
    const auto windows = emplacements(std::filesystem::path("Bramolet") / "bramolet.exe");
    EXPECT_EQ(windows.precedente, std::filesystem::path("Bramolet") / "bramolet.precedente.exe");
    EXPECT_EQ(windows.essai, std::filesystem::path("Bramolet") / "bramolet.mise-a-jour.json");
}

TEST(Textes, LeRetourEtSonAvis) {
    EXPECT_EQ(message_retour("1.4.0", "1.3.1"),
              "La mise à jour vers la version 1.4.0 n’a pas pu démarrer : Bramolet est revenu à la version 1.3.1.");
    const std::string script = script_avis_retour(message_retour("1.4.0", "1.3.1"));
    // The text reaches the page as a string of its own, whatever it holds.
    EXPECT_NE(script.find(R"(d.textContent = "La mise \u00e0 jour vers la version 1.4.0 n\u2019a pas pu )"
                          R"(d\u00e9marrer : Bramolet est revenu \u00e0 la version 1.3.1.";)"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("if (document.getElementById('bramolet-retour-version')) return;"), std::string::npos);
    EXPECT_NE(script_avis_retour("'\"</script>").find(R"("'\"</script>")"), std::string::npos);
}

TEST(Record, SonTexteEtSaLecture) {
    const Essai essai{EtatEssai::AProuver, "1.4.0", "1.3.1", 1};
    EXPECT_EQ(texte_essai(essai), R"({"demarrages":1,"etat":"a-prouver","nouvelle":"1.4.0","precedente":"1.3.1"})");
    EXPECT_EQ(lire_essai(texte_essai(essai)), essai);
    const Essai revenue{EtatEssai::Revenue, "1.4.0", "1.3.1", 2};
    EXPECT_EQ(lire_essai(texte_essai(revenue)), revenue);
    for (const char *abime : {"", "{", "[]", R"({"etat":"a-prouver","nouvelle":"1.4.0","precedente":"1.3.1"})",
                              R"({"demarrages":-1,"etat":"a-prouver","nouvelle":"1.4.0","precedente":"1.3.1"})",
                              R"({"demarrages":0,"etat":"autre","nouvelle":"1.4.0","precedente":"1.3.1"})",
                              R"({"demarrages":0,"etat":"revenue","nouvelle":140,"precedente":"1.3.1"})"})
        EXPECT_EQ(lire_essai(abime), std::nullopt) << abime;
}

// What a start of `version` makes of the record.
struct CasDemarrage {
    const char *nom;
    std::optional<Essai> record; // nullopt: no record
    const char *version;
    Decision attendu;
};

std::ostream &operator<<(std::ostream &os, const CasDemarrage &c) {
    return os << c.nom;
}

class Demarrages : public ::testing::TestWithParam<CasDemarrage> {};

TEST_P(Demarrages, DecidentSelonLeRecordEtLaVersion) {
    const auto &c = GetParam();
    const auto contenu = c.record ? std::optional<std::string>(texte_essai(*c.record)) : std::nullopt;
    EXPECT_EQ(decider_au_demarrage(contenu, c.version), c.attendu);
}

const Essai installee{EtatEssai::AProuver, "1.4.0", "1.3.1", 0};
const Essai une_fois{EtatEssai::AProuver, "1.4.0", "1.3.1", 1};
const Essai deux_fois{EtatEssai::AProuver, "1.4.0", "1.3.1", 2};
const Essai revenue{EtatEssai::Revenue, "1.4.0", "1.3.1", 2};

INSTANTIATE_TEST_SUITE_P(
    Cas, Demarrages,
    ::testing::Values(CasDemarrage{"sans_record", std::nullopt, "1.3.1", {Action::Oublier, {}}},
                      CasDemarrage{"premier_demarrage_de_la_nouvelle", installee, "1.4.0", {Action::Compter, une_fois}},
                      CasDemarrage{"second_demarrage_de_la_nouvelle", une_fois, "1.4.0", {Action::Compter, deux_fois}},
                      // Two starts that never proved it: the third puts the previous back.
                      CasDemarrage{
                          "troisieme_demarrage_de_la_nouvelle", deux_fois, "1.4.0", {Action::Revenir, revenue}},
                      // A crash between the record and the replacement: the previous
                      // version never left, nothing is on trial.
                      CasDemarrage{"remplacement_jamais_fait", installee, "1.3.1", {Action::Oublier, {}}},
                      // Another version put there by other means (a reinstall by hand).
                      CasDemarrage{"autre_version_a_prouver", une_fois, "1.5.0", {Action::Oublier, {}}},
                      // A return cut short before the previous version was in place.
                      CasDemarrage{"retour_interrompu", revenue, "1.4.0", {Action::Revenir, revenue}},
                      CasDemarrage{"retour_fait", revenue, "1.3.1", {Action::Annoncer, revenue}},
                      CasDemarrage{"autre_version_apres_retour", revenue, "1.5.0", {Action::Oublier, {}}}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(DemarrageSansRecordLisible, NeRetientRien) {
    EXPECT_EQ(decider_au_demarrage(std::string("{\"etat\":"), "1.4.0"), Decision{});
}

// ---------------------------------------------------------------------------
// A crash at every moment

const std::string ancien = "\x7F"
                           "ELF 1.3.1";
const std::string nouveau = "\x7F"
                            "ELF 1.4.0";

std::string version_de(const std::string &programme) {
    return programme == ancien ? "1.3.1" : programme == nouveau ? "1.4.0" : "?";
}

enum class Nouvelle { Demarre, NeDemarrePas };

struct Vie {
    support::FakeFiles disque;
    Nouvelle nouvelle;
    int avis = 0; // notices handed to a page
    bool mort = false;

    // The process is killed at its first refused write: it does nothing more.
    bool vivant() {
        mort = mort || disque.writes_left == 0;
        return !mort;
    }
    void installer() {
        if (garder_precedente(disque, lieux, "1.4.0", "1.3.1") &&
            !remplacer_executable(disque, lieux.programme, nouveau))
            abandonner(disque, lieux);
    }
    // A launch, until the program that ends up running either works or fails.
    void demarrer() {
        const std::string version = version_de(disque.files.at(lieux.programme));
        const auto demarrage = au_demarrage(disque, lieux, version);
        if (!vivant()) return;
        // The previous version runs in this process's stead.
        if (demarrage.relancer) return demarrer();
        if (version == "1.4.0" && nouvelle == Nouvelle::NeDemarrePas) return; // ends with status 1
        // The window, then the start page.
        if (demarrage.a_prouver) prouver(disque, lieux, version);
        if (!vivant()) return;
        if (demarrage.avis) {
            EXPECT_EQ(*demarrage.avis, message_retour("1.4.0", "1.3.1"));
            ++avis;
            avis_donne(disque, lieux);
        }
    }
    // Whatever the moment: the previous version is in place or beside, or
    // the new one has proved it.
    void aucune_version_perdue(const char *quand) const {
        const auto &f = disque.files;
        const bool ancien_la =
            f.at(lieux.programme) == ancien || (f.contains(lieux.precedente) && f.at(lieux.precedente) == ancien);
        const bool en_essai = f.contains(lieux.essai);
        EXPECT_TRUE(f.at(lieux.programme) == ancien || f.at(lieux.programme) == nouveau) << quand;
        EXPECT_TRUE(ancien_la || (nouvelle == Nouvelle::Demarre && !en_essai)) << quand;
    }
};

struct CasVie {
    const char *nom;
    Nouvelle nouvelle;
};

std::ostream &operator<<(std::ostream &os, const CasVie &c) {
    return os << c.nom;
}

class Crash : public ::testing::TestWithParam<CasVie> {};

TEST_P(Crash, AChaqueMomentNePerdJamaisLesDeuxVersions) {
    const auto &c = GetParam();
    // Every count of writes the disk lets through before the kill, up to one
    // that lets the whole life through.
    for (std::size_t avant_crash = 0;; ++avant_crash) {
        SCOPED_TRACE("writes before the kill: " + std::to_string(avant_crash));
        Vie vie{.disque = {}, .nouvelle = c.nouvelle};
        vie.disque.files[lieux.programme] = ancien;
        vie.disque.writes_left = avant_crash;
        vie.installer();
        for (int lancement = 0; lancement < 4 && vie.vivant(); ++lancement)
            vie.demarrer();
        const bool tue = vie.mort;
        vie.aucune_version_perdue("when killed");
        // Then the user goes on launching the program.
        vie.disque.writes_left = std::numeric_limits<std::size_t>::max();
        vie.mort = false;
        for (int lancement = 0; lancement < 4; ++lancement) {
            vie.demarrer();
            vie.aucune_version_perdue("after a later start");
        }
        const auto &f = vie.disque.files;
        const bool installe = f.at(lieux.programme) == nouveau || vie.avis > 0;
        if (c.nouvelle == Nouvelle::NeDemarrePas) {
            EXPECT_EQ(f.at(lieux.programme), ancien);
            // Told once (twice only when killed between the notice and the record's removal).
            EXPECT_GE(vie.avis, installe ? 1 : 0);
            EXPECT_LE(vie.avis, 2);
        } else {
            EXPECT_EQ(vie.avis, 0);
        }
        // Nothing is left beside the program.
        EXPECT_FALSE(f.contains(lieux.precedente));
        EXPECT_FALSE(f.contains(lieux.essai));
        if (!tue) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cas, Crash,
                         ::testing::Values(CasVie{"la_nouvelle_demarre", Nouvelle::Demarre},
                                           CasVie{"la_nouvelle_ne_demarre_pas", Nouvelle::NeDemarrePas}),
                         [](const auto &info) { return std::string(info.param.nom); });

// Two failed starts, then the third puts the previous version back, on the
// real sequence of files.
TEST(Retour, ApresDeuxDemarragesRatesLePrecedentRevient) {
    support::FakeFiles disque;
    disque.files[lieux.programme] = ancien;
    ASSERT_TRUE(garder_precedente(disque, lieux, "1.4.0", "1.3.1"));
    ASSERT_TRUE(remplacer_executable(disque, lieux.programme, nouveau));
    EXPECT_EQ(disque.files.at(lieux.precedente), ancien);
    for (int rate = 1; rate <= 2; ++rate) {
        const auto demarrage = au_demarrage(disque, lieux, "1.4.0");
        EXPECT_TRUE(demarrage.a_prouver);
        EXPECT_FALSE(demarrage.relancer);
        EXPECT_EQ(lire_essai(disque.files.at(lieux.essai))->demarrages, static_cast<std::uint64_t>(rate));
    }
    const auto retour = au_demarrage(disque, lieux, "1.4.0");
    EXPECT_TRUE(retour.relancer);
    EXPECT_EQ(disque.files.at(lieux.programme), ancien);
    EXPECT_FALSE(disque.has(lieux.precedente));
    const auto annonce = au_demarrage(disque, lieux, "1.3.1");
    EXPECT_FALSE(annonce.relancer);
    EXPECT_EQ(annonce.avis, message_retour("1.4.0", "1.3.1"));
    EXPECT_EQ(annonce.ecartee, "1.4.0");
    avis_donne(disque, lieux);
    EXPECT_FALSE(disque.has(lieux.essai));
    EXPECT_EQ(au_demarrage(disque, lieux, "1.3.1").avis, std::nullopt) << "told once";
}

TEST(Retour, LaPreuveEffaceLeRecordEtLaVersionPrecedente) {
    support::FakeFiles disque;
    disque.files[lieux.programme] = ancien;
    ASSERT_TRUE(garder_precedente(disque, lieux, "1.4.0", "1.3.1"));
    ASSERT_TRUE(remplacer_executable(disque, lieux.programme, nouveau));
    ASSERT_TRUE(au_demarrage(disque, lieux, "1.4.0").a_prouver);
    prouver(disque, lieux, "1.4.0");
    EXPECT_EQ(disque.files.size(), 1u);
    EXPECT_EQ(disque.files.at(lieux.programme), nouveau);
    EXPECT_FALSE(au_demarrage(disque, lieux, "1.4.0").a_prouver);
}

TEST(Retour, SansPrecedenteLaNouvelleReste) {
    support::FakeFiles disque;
    disque.files[lieux.programme] = nouveau;
    disque.files[lieux.essai] = texte_essai(deux_fois);
    const auto demarrage = au_demarrage(disque, lieux, "1.4.0");
    EXPECT_FALSE(demarrage.relancer);
    EXPECT_EQ(disque.files.at(lieux.programme), nouveau);
    EXPECT_FALSE(disque.has(lieux.essai)) << "nothing is on trial any more";
}

TEST(Retour, UnProgrammeQuiNePeutEtreGardeNEstPasRemplace) {
    support::FakeFiles disque; // no program file to copy
    const auto garde = garder_precedente(disque, lieux, "1.4.0", "1.3.1");
    ASSERT_FALSE(garde);
    EXPECT_TRUE(garde.error().text.starts_with("the program in place cannot be kept: ")) << garde.error().text;
    EXPECT_TRUE(disque.files.empty());
}

} // namespace
