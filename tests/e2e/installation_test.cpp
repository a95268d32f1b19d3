// The install for one user: the desktop entry that the file manager uses
// starts the installed program with a file, and a second launch through it
// hands its file to the running instance.

#include "outils.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string lire(const std::filesystem::path &chemin) {
    std::ifstream f(chemin);
    return {std::istreambuf_iterator<char>(f), {}};
}

// cmake --install writes its manifest into the build tree, which is root's
// in CI: the install runs as root, the desktop then as the ordinary user.
BRAMOLET_EN_RACINE(Installation, TheDesktopEntryOpensFilesInOneInstance);
TEST(Installation, TheDesktopEntryOpensFilesInOneInstance) {
    SiteDemo demo;
    Affichage affichage;
    Dossier maison, documents;
    auto env = environnement(affichage.nom(), maison.chemin());
    const auto prefixe = maison.chemin() / ".local";
    env["XDG_DATA_HOME"] = (prefixe / "share").string();

    int statut = -1;
    const std::string sortie =
        executer({"cmake", "--install", dossier_construction().string(), "--prefix", prefixe.string()},
                 {{"PATH", std::getenv("PATH")}}, &statut);
    ASSERT_EQ(statut, 0) << sortie;
    const auto entree = prefixe / "share/applications/bramolet.desktop";
    const std::string texte = lire(entree);
    EXPECT_NE(texte.find("Exec=\"" + (prefixe / "bin/bramolet").string() + "\" %F\n"), std::string::npos) << texte;
    EXPECT_NE(texte.find("application/pdf;"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(prefixe / "share/icons/hicolor/128x128/apps/bramolet.png"));
    EXPECT_TRUE(std::filesystem::exists(prefixe / "share/icons/hicolor/scalable/apps/bramolet.svg"));
    // Offered, never made the default.
    EXPECT_FALSE(std::filesystem::exists(maison.chemin() / "config/mimeapps.list"));
    EXPECT_FALSE(std::filesystem::exists(prefixe / "share/applications/mimeapps.list"));

    const auto premier = documents.chemin() / "premier.pdf";
    const auto second = documents.chemin() / "second.pdf";
    std::ofstream(premier) << "1";
    std::ofstream(second) << "22";
    const auto appels = [&] {
        std::vector<json> a;
        for (auto &r : demo.rapports())
            if (r.contains("appel")) a.push_back(r);
        return a;
    };
    // As a user's desktop would, whoever runs the test.
    const auto lancer = [&](const std::filesystem::path &fichier) {
        std::vector<std::string> args{"gio", "launch", entree.string(), fichier.string()};
        executer(::geteuid() == 0 ? comme_utilisateur_ordinaire(args, {maison.chemin(), documents.chemin()}) : args,
                 env, &statut);
    };
    lancer(premier);
    ASSERT_EQ(statut, 0);
    ASSERT_TRUE(patienter([&] { return appels().size() == 1; }, 60s));
    lancer(second);
    ASSERT_EQ(statut, 0);
    ASSERT_TRUE(patienter([&] { return appels().size() == 2; }, 30s));
    const auto a = appels();
    // The second call is the same page's second one: the running instance got it.
    std::map<int, std::string> noms;
    for (const auto &r : a)
        noms[r["appel"].get<int>()] = r["ouvrir_fichiers"][0]["nom"].get<std::string>();
    EXPECT_EQ(noms, (std::map<int, std::string>{{1, "premier.pdf"}, {2, "second.pdf"}}));
    // The program ends with its window.
    auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 10s);
    ASSERT_TRUE(fenetre);
    demander_fermeture(affichage.nom(), *fenetre);
    EXPECT_TRUE(patienter([&] { return !chercher_fenetre(affichage.nom(), "Bramolet", 100ms); }, 20s));
}

} // namespace
