// The real binary under Xvfb: its window, its size, its close, its failure report.

#include "outils.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using namespace bramolet::essais;
using namespace std::chrono_literals;

namespace {

std::string binaire() {
    return (dossier_construction() / "bramolet").string();
}

// A display number that no X server of this machine holds: neither its lock
// file nor its socket exists (servers started with -displayfd take the lowest
// free numbers, far below these).
std::string affichage_absent() {
    // The process id spreads the starting points over 9000 to 9899, so test processes running at
    // once tend to probe different numbers: id 12345 starts at 9645. From there the loop climbs by
    // one until both files are absent, with no upper limit.
    for (int n = 9000 + ::getpid() % 900;; ++n) {
        const auto numero = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X" + numero + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + numero))
            return ":" + numero;
    }
}

// Member order matters here. The constructor builds env from maison's path, so maison must be
// declared first, and programme comes last so that it is destroyed while the home folder object
// still exists.
struct Lancement {
    Dossier maison;
    std::map<std::string, std::string> env;
    std::optional<Processus> programme;

    explicit Lancement(const Affichage &affichage) : env(environnement(affichage.nom(), maison.chemin())) {}
    void demarrer(std::vector<std::string> args = {}) {
        args.insert(args.begin(), binaire());
        // A second call would destroy the running Processus before starting the new one, since
        // emplace replaces what the optional holds.
        programme.emplace(std::move(args), env, std::nullopt, true);
    }
};

struct CasEcran {
    int largeur, hauteur;
    // x, y: -1 when the position is the window system's choice; under a
    // window manager, any other value asks for the frame to be centred.
    Geometrie attendue;
    bool gestionnaire = false; // a window manager frames and places the window
};

class TailleFenetre : public testing::TestWithParam<CasEcran> {};

TEST_P(TailleFenetre, FitsTheWorkArea) {
    const CasEcran cas = GetParam();
    Affichage affichage(cas.largeur, cas.hauteur, cas.gestionnaire);
    Lancement l(affichage);
    l.demarrer();
    auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre) << l.programme->sortie();
    std::optional<Geometrie> g;
    // The resize is asked for right after creation: wait for the settled size.
    patienter(
        [&] {
            g = geometrie(affichage.nom(), *fenetre);
            return g && g->largeur == cas.attendue.largeur && g->hauteur == cas.attendue.hauteur;
        },
        5s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->largeur, cas.attendue.largeur);
    EXPECT_EQ(g->hauteur, cas.attendue.hauteur);
    if (cas.gestionnaire && cas.attendue.x >= 0) {
        // Its frame, whatever the manager's theme makes it, centred on the
        // work area (the whole screen: no panel here).
        std::optional<Geometrie> c;
        patienter(
            [&] {
                c = cadre(affichage.nom(), *fenetre);
                return c && c->x == (cas.largeur - c->largeur) / 2 && c->y == (cas.hauteur - c->hauteur) / 2;
            },
            5s);
        ASSERT_TRUE(c) << "the window manager reported no frame";
        EXPECT_EQ(c->x, (cas.largeur - c->largeur) / 2);
        EXPECT_EQ(c->y, (cas.hauteur - c->hauteur) / 2);
    } else if (cas.attendue.x >= 0) {
        EXPECT_EQ(g->x, cas.attendue.x);
        EXPECT_EQ(g->y, cas.attendue.y);
    }
    EXPECT_TRUE(l.programme->vivant());
}

INSTANTIATE_TEST_SUITE_P(Ecrans, TailleFenetre,
                         testing::Values(
                             // Large enough: 1320 × 880 as created, left where it is.
                             CasEcran{1920, 1080, {-1, -1, 1320, 880}},
                             // A laptop screen: the work area less 40 in each direction, centred.
                             CasEcran{1366, 768, {20, 20, 1326, 728}},
                             // Too narrow only: both dimensions follow the work area.
                             CasEcran{1280, 1024, {20, 20, 1240, 984}},
                             // The same under a window manager, as users have it: the window's own
                             // area is the work area less 40, and its frame is centred.
                             CasEcran{1366, 768, {0, 0, 1326, 728}, true},
                             CasEcran{1920, 1080, {-1, -1, 1320, 880}, true}),
                         [](const auto &info) {
                             return bramolet::support::case_name(info.index,
                                                                 std::to_string(info.param.largeur) + "x" +
                                                                     std::to_string(info.param.hauteur) +
                                                                     (info.param.gestionnaire ? "_gestionnaire" : ""));
                         });

// The window manager shows the program's own icon, at the sizes of the
// package's icons, not the toolkit's generic one.
TEST(Icone, TheWindowGivesTheProgramsIcon) {
    Affichage affichage;
    Lancement l(affichage);
    l.demarrer();
    auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre) << l.programme->sortie();
    const std::string tailles =
        executer({"/usr/bin/python3", (dossier_source() / "tests/e2e/icone.py").string(), std::to_string(*fenetre)},
                 {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
    EXPECT_EQ(tailles, "32x32 128x128 256x256\n");
}

TEST(EchecDemarrage, NoDisplayPrintsTheFrenchReportAndEndsWithOne) {
    Dossier maison;
    // Kept in a variable because the same display name must reappear inside the expected message.
    const std::string ecran = affichage_absent();
    auto env = environnement(ecran, maison.chemin());
    Processus p({binaire()}, env, std::nullopt, true);
    auto statut = p.attendre(20s);
    ASSERT_TRUE(statut);
    EXPECT_EQ(*statut, 1);
    const std::string sortie = p.sortie();
    // A substring search, so other lines printed around the report do not fail the test.
    EXPECT_NE(sortie.find("Bramolet n'a pas pu démarrer (cannot open display: " + ecran +
                          ").\n\nRedémarrez l'ordinateur, "
                          "puis réinstallez Bramolet depuis localhost si le problème persiste. Vous pouvez aussi "
                          "utiliser Bramolet dans votre navigateur."),
              std::string::npos)
        << sortie;
}

} // namespace

namespace {

struct CasTheme {
    const char *nom;
    const char *reglages; // gtk-3.0/settings.ini; "" for none
    const char *variante;
};

class BarreDeTitre : public testing::TestWithParam<CasTheme> {};

TEST_P(BarreDeTitre, AsksTheWindowManagerForTheThemesVariant) {
    const CasTheme cas = GetParam();
    Affichage affichage;
    Lancement l(affichage);
    if (*cas.reglages) {
        std::filesystem::create_directories(l.maison.chemin() / "config/gtk-3.0");
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before the program starts. GTK reads them while initialising, hence the write before
        // demarrer.
        std::ofstream(l.maison.chemin() / "config/gtk-3.0/settings.ini") << cas.reglages;
    }
    l.demarrer();
    auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre) << l.programme->sortie();
    std::string variante;
    patienter(
        [&] {
            variante = executer({"/usr/bin/python3", (dossier_source() / "tests/e2e/propriete.py").string(),
                                 std::to_string(*fenetre), "_GTK_THEME_VARIANT"},
                                {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
            // The script's output is compared whole, including its final newline.
            return variante == std::string(cas.variante) + "\n";
        },
        5s);
    EXPECT_EQ(variante, std::string(cas.variante) + "\n");
}

// Two separate settings must each lead to the dark variant: the preference for dark themes, and a
// theme whose own name selects it.
INSTANTIATE_TEST_SUITE_P(Themes, BarreDeTitre,
                         testing::Values(CasTheme{"defaut", "", "light"},
                                         CasTheme{"sombre", "[Settings]\ngtk-application-prefer-dark-theme=1\n",
                                                  "dark"},
                                         CasTheme{"theme_sombre", "[Settings]\ngtk-theme-name=Adwaita-dark\n", "dark"}),
                         [](const auto &info) { return std::string(info.param.nom); });

} // namespace
