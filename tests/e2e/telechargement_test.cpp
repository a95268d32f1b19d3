// The shell's download hook in the real engine: it is asked where a page's
// download goes, and told when it ends.

#include "moteur.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace bramolet;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

struct Evenement {
    platform::DownloadEvent evenement;
    std::string adresse, nom, chemin;
};

struct Journal {
    std::vector<Evenement> evenements;
    std::filesystem::path dossier;
    bool refuser = false;
};

Journal &journal() {
    static Journal j;
    return j;
}

platform::Result<void> fenetre_qui_telecharge(platform::App &app) {
    platform::WindowSettings reglages;
    reglages.label = label_principale;
    reglages.url = "https://localhost:8443/";
    reglages.title = "Bramolet";
    reglages.inner_size = {1000, 700};
    reglages.top_level = politique_vue();
    reglages.hooks.download = [](platform::DownloadEvent e, const platform::DownloadRequest &r,
                                 const std::string &chemin) {
        journal().evenements.push_back({e, r.url.href, r.suggested_name, chemin});
        if (journal().refuser) return platform::DownloadDecision{false, {}};
        return platform::DownloadDecision{true, (journal().dossier / ("reçu-" + r.suggested_name)).string()};
    };
    auto fenetre = app.create_window(std::move(reglages));
    if (!fenetre) return std::unexpected(fenetre.error());
    return {};
}

std::string lire(const std::filesystem::path &chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(Telechargement, TheHookChoosesTheDestinationAndHearsTheEnd) {
    SiteDemo demo("up");
    Dossier dossier;
    journal().dossier = dossier.chemin();
    Moteur m(1920, 1080, {}, fenetre_qui_telecharge);
    ASSERT_TRUE(m.charge("https://localhost:8443/"));
    (void)m.eval("const a = document.createElement('a'); a.href = '/telechargements/notes.txt';"
                 "document.body.appendChild(a); a.click();");
    ASSERT_TRUE(m.jusqua(
        [&] {
            return !journal().evenements.empty() &&
                   journal().evenements.back().evenement != platform::DownloadEvent::Requested;
        },
        10000));
    const auto &ev = journal().evenements;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].evenement, platform::DownloadEvent::Requested);
    EXPECT_EQ(ev[0].adresse, "https://localhost:8443/telechargements/notes.txt");
    EXPECT_EQ(ev[0].nom, "notes.txt");
    EXPECT_EQ(ev[1].evenement, platform::DownloadEvent::Finished);
    const auto attendu = dossier.chemin() / "reçu-notes.txt";
    EXPECT_EQ(ev[1].chemin, attendu.string());
    const std::string servi =
        executer({"curl", "-sk", "https://localhost:8443/telechargements/notes.txt"}, {{"PATH", std::getenv("PATH")}});
    EXPECT_FALSE(servi.empty());
    EXPECT_EQ(lire(attendu), servi);
    EXPECT_EQ(m.adresse(), "https://localhost:8443/");
}

TEST(Telechargement, ARefusedDownloadLeavesNoFile) {
    SiteDemo demo("up");
    Dossier dossier;
    journal().dossier = dossier.chemin();
    journal().refuser = true;
    Moteur m(1920, 1080, {}, fenetre_qui_telecharge);
    ASSERT_TRUE(m.charge("https://localhost:8443/"));
    (void)m.eval("const a = document.createElement('a'); a.href = '/telechargements/notes.txt';"
                 "document.body.appendChild(a); a.click();");
    ASSERT_TRUE(m.jusqua([&] { return journal().evenements.size() >= 2; }, 10000));
    m.pause(500);
    ASSERT_EQ(journal().evenements.size(), 2u);
    EXPECT_EQ(journal().evenements.back().evenement, platform::DownloadEvent::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(dossier.chemin()));
}

} // namespace
