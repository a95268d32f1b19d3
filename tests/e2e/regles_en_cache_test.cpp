// The engine's navigation rules are compiled at the first start and kept in
// the program's cache: a later start reads them back instead of compiling
// them again, and rules compiled for another version of the program go.

#include "outils.hpp"
#include "site_demo.hpp"

#include "shell/configuration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> regles_gardees(const fs::path &dossier) {
    std::vector<std::string> noms;
    if (fs::exists(dossier))
        for (const auto &entree : fs::directory_iterator(dossier))
            noms.push_back(entree.path().filename().string());
    std::sort(noms.begin(), noms.end());
    return noms;
}

// One start of the real program, until the site has taken the window, then a close.
void demarrer_jusqu_au_site(SiteDemo &demo, const Affichage &affichage, const std::map<std::string, std::string> &env) {
    const std::size_t avant = demo.compter("/", "navigate");
    Processus p({(dossier_construction() / "bramolet").string()}, env, std::nullopt, true);
    ASSERT_TRUE(patienter([&] { return demo.compter("/", "navigate") > avant; }, 30s)) << p.sortie();
    const auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre) << p.sortie();
    demander_fermeture(affichage.nom(), *fenetre);
    const auto statut = p.attendre(20s);
    ASSERT_TRUE(statut) << p.sortie();
    EXPECT_EQ(*statut, 0) << p.sortie();
}

TEST(ReglesCompilees, ALaterStartReadsThemBackAndOlderOnesGo) {
    SiteDemo demo{"up"};
    Affichage affichage;
    Dossier maison;
    const auto env = environnement(affichage.nom(), maison.chemin());
    const fs::path dossier = fs::path(env.at("XDG_CACHE_HOME")) / configuration_shell().identifier / "content-rules";
    // What an earlier version of the program left there.
    fs::create_directories(dossier);
    std::ofstream(dossier / "ContentRuleList-top-level") << "compiled by an older engine";

    demarrer_jusqu_au_site(demo, affichage, env);
    std::vector<std::string> gardees;
    EXPECT_TRUE(patienter(
        [&] {
            gardees = regles_gardees(dossier);
            return gardees.size() == 1;
        },
        10s));
    ASSERT_EQ(gardees.size(), 1u) << testing::PrintToString(gardees);
    EXPECT_TRUE(std::regex_match(gardees.front(), std::regex("ContentRuleList-top-level-[0-9a-f]{64}")))
        << gardees.front();
    const fs::path compilees = dossier / gardees.front();
    const auto ecrites = fs::last_write_time(compilees);

    demarrer_jusqu_au_site(demo, affichage, env);
    EXPECT_EQ(regles_gardees(dossier), gardees);
    EXPECT_EQ(fs::last_write_time(compilees), ecrites) << "compiled again instead of read back";
}

} // namespace
