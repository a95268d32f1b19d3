// The window keeps its place from one run of the real binary to the next,
// and a broken state file never stops it from opening.

#include "outils.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct Session {
    Affichage affichage;
    Dossier maison;
    std::map<std::string, std::string> env = environnement(affichage.nom(), maison.chemin());

    std::filesystem::path fichier() const { return maison.chemin() / "donnees/localhost.windows/.window-state.json"; }

    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return executer(args, {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
    }

    // Runs the program, lets `pendant` act on its window, then closes it.
    void lancer(const std::function<void(unsigned long)> &pendant) {
        Processus programme({(dossier_construction() / "bramolet").string()}, env, std::nullopt, true);
        auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
        ASSERT_TRUE(fenetre) << programme.sortie();
        pendant(*fenetre);
        // Two requests in a row close without waiting for the page's answer
        // (the second one finds no window when the page said yes at once).
        demander_fermeture(affichage.nom(), *fenetre);
        demander_fermeture(affichage.nom(), *fenetre);
        ASSERT_EQ(programme.attendre(30s), std::optional<int>(0)) << programme.sortie();
    }

    json lire() const {
        std::ifstream f(fichier());
        return json::parse(f, nullptr, false);
    }
};

// Waits for this size and, unless it is -1, this place.
bool attendre_geometrie(Session &s, unsigned long fenetre, Geometrie voulue) {
    return patienter(
        [&] {
            auto g = geometrie(s.affichage.nom(), fenetre);
            return g && (voulue.x < 0 || (g->x == voulue.x && g->y == voulue.y)) && g->largeur == voulue.largeur &&
                   g->hauteur == voulue.hauteur;
        },
        20s);
}

// The size the program gives its window on a 1920 × 1080 screen with no state.
constexpr Geometrie taille_initiale{-1, -1, 1320, 880};

TEST(EtatFenetre, SizeAndPositionComeBackAfterARestart) {
    Session s;
    s.lancer([&](unsigned long f) {
        // Its own first sizing done, so that it cannot undo the user's.
        ASSERT_TRUE(attendre_geometrie(s, f, taille_initiale));
        s.xdotool({"windowsize", std::to_string(f), "1000", "700"});
        s.xdotool({"windowmove", std::to_string(f), "100", "50"});
        ASSERT_TRUE(attendre_geometrie(s, f, {100, 50, 1000, 700}));
    });
    const json etat = s.lire();
    ASSERT_TRUE(etat.is_object()) << "not valid JSON";
    ASSERT_TRUE(etat.contains("principale"));
    const std::vector<std::string> attendues{"width",  "height",    "x",       "y",         "prev_x",
                                             "prev_y", "maximized", "visible", "decorated", "fullscreen"};
    // These keys and no others.
    std::vector<std::string> cles;
    for (auto &[cle, valeur] : etat["principale"].items())
        cles.push_back(cle);
    EXPECT_EQ(std::set<std::string>(cles.begin(), cles.end()),
              std::set<std::string>(attendues.begin(), attendues.end()));
    // The file is read back with any JSON reader; the order is part of the format.
    std::ifstream brut(s.fichier());
    const std::string texte((std::istreambuf_iterator<char>(brut)), {});
    std::size_t position = 0;
    for (const auto &cle : attendues) {
        const auto trouve = texte.find(std::string("\"") + cle + "\"", position);
        ASSERT_NE(trouve, std::string::npos) << cle << " missing or out of order in " << texte;
        position = trouve;
    }
    EXPECT_EQ(etat["principale"]["width"], 1000);
    EXPECT_EQ(etat["principale"]["height"], 700);
    EXPECT_EQ(etat["principale"]["x"], 100);
    EXPECT_EQ(etat["principale"]["y"], 50);

    s.lancer([&](unsigned long f) { EXPECT_TRUE(attendre_geometrie(s, f, {100, 50, 1000, 700})); });
}

class FichierAbime : public testing::TestWithParam<std::string> {};

TEST_P(FichierAbime, StartsTheWindowNormallyAndLeavesAValidFile) {
    Session s;
    std::filesystem::create_directories(s.fichier().parent_path());
    std::ofstream(s.fichier(), std::ios::binary) << GetParam();
    s.lancer([&](unsigned long f) { EXPECT_TRUE(attendre_geometrie(s, f, taille_initiale)); });
    const json etat = s.lire();
    ASSERT_TRUE(etat.is_object());
    EXPECT_EQ(etat["principale"]["width"], 1320);
}

INSTANTIATE_TEST_SUITE_P(Contenus, FichierAbime,
                         testing::Values(std::string("{\"principale\": {\"width\": 900, \"height\""),
                                         std::string("\x00\xff garbage \x01", 13),
                                         std::string("{\"principale\": {\"width\": \"large\", \"height\": []}}"),
                                         std::string("[]")),
                         [](const auto &info) { return bramolet::support::case_name(info.index, info.param); });

} // namespace
