// The file subsystem in the real engine, in this process: downloads saved in
// the download folder and opened by type, readiness by the site's host and
// port, and a page whose file function appears late.

#include "moteur.hpp"
#include "window_settings.hpp"

#include "files/remise.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace bramolet;
using namespace bramolet::fichiers;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

TEST(TelechargementsDuSite, SavedInTheDownloadFolderAndOpenedByType) {
    SiteDemo demo;
    Moteur m;
    const auto dossier = m.app->paths().download_dir;
    std::filesystem::create_directories(dossier);
    ASSERT_TRUE(m.charge("https://localhost:8443/"));
    // One click at a time: a click on a link that starts while another
    // one's navigation is pending replaces it.
    const auto cliquer = [&](const std::string &id, const std::function<bool()> &fini) {
        (void)m.eval("document.getElementById('" + id + "').click()");
        return m.jusqua(fini, 20000);
    };
    const auto ouvert = [&](const std::string &nom) {
        return [&m, nom] { return std::ranges::any_of(m.ouvert(), [&](auto &l) { return l.ends_with("/" + nom); }); };
    };
    const auto existe = [&](const std::string &nom) { return [=] { return std::filesystem::exists(dossier / nom); }; };
    ASSERT_TRUE(cliquer("telecharger-coupe", [&] { return demo.compter("/fichiers/coupe.pdf") > 0; }));
    ASSERT_TRUE(cliquer("telecharger-gif", existe("anim.gif")));
    ASSERT_TRUE(cliquer("telecharger-doc", existe("lettre.doc")));
    ASSERT_TRUE(cliquer("telecharger-export", ouvert("export-2026.csv"))) << json(m.ouvert()).dump();
    ASSERT_TRUE(cliquer("telecharger-facture", ouvert("facture.PDF"))) << json(m.ouvert()).dump();
    ASSERT_TRUE(m.marqueur());
    const auto ouverts = m.ouvert();
    ASSERT_EQ(ouverts.size(), 2u) << json(ouverts).dump();
    EXPECT_TRUE(std::filesystem::exists(dossier / "facture.PDF"));
    EXPECT_EQ(std::filesystem::file_size(dossier / "anim.gif"), 43u);
    EXPECT_FALSE(std::ranges::any_of(ouverts, [](auto &l) { return l.find("coupe") != std::string::npos; }));
    EXPECT_EQ(m.adresse(), "https://localhost:8443/");
}

// A window on any address, with the program's page-load hook and no policy;
// `finis` gets each address whose load has finished, once the program's hook
// has dealt with it.
Moteur::Preparation fenetre_libre(std::shared_ptr<std::vector<std::string>> finis) {
    return [finis](platform::App &app) -> platform::Result<void> {
        auto reglages = support::test_window_settings("http://localhost:8080/ailleurs", "Bramolet", {1000, 700});
        reglages.top_level.schemes = {"http", "https", "about"};
        reglages.hooks.page_load = [app, finis](platform::PageLoad e, const platform::Url &adresse) {
            fichiers::sur_chargement_page(app, e, adresse);
            if (e == platform::PageLoad::Finished) finis->push_back(adresse.href);
        };
        auto fenetre = app.create_window(std::move(reglages));
        if (!fenetre) return std::unexpected(fenetre.error());
        return {};
    };
}

TEST(PagePrete, OnlyThePagesOfTheSitesHostAndPortCount) {
    SiteDemo demo;
    auto finis = std::make_shared<std::vector<std::string>>();
    Moteur m(1920, 1080, {}, fenetre_libre(finis));
    ASSERT_TRUE(m.charge("http://localhost:8080/ailleurs", 20000));
    ASSERT_TRUE(m.jusqua([&] { return std::ranges::count(*finis, "http://localhost:8080/ailleurs") > 0; }, 20000));
    EXPECT_FALSE(m.app->state<PagePrete>().valeur.load());
    (void)m.eval("location.href = 'https://localhost:8443/page'");
    ASSERT_TRUE(m.charge("https://localhost:8443/page"));
    EXPECT_TRUE(m.jusqua([&] { return m.app->state<PagePrete>().valeur.load(); }, 20000));
}

// Files go to a document of the site's own origin, at the moment they are
// handed over: a page of another origin shown after the site gets none, and
// they wait for the site's next load.
TEST(PagePrete, FilesWaitWhileTheWindowShowsAnotherOriginsPage) {
    SiteDemo demo;
    auto finis = std::make_shared<std::vector<std::string>>();
    Moteur m(1920, 1080, {}, fenetre_libre(finis));
    platform::test_hooks::trust_test_certificate_for(*m.app, "127.0.0.1");
    ASSERT_TRUE(m.charge("http://localhost:8080/ailleurs", 20000));
    (void)m.eval("location.href = 'https://localhost:8443/'");
    ASSERT_TRUE(m.jusqua([&] { return m.app->state<PagePrete>().valeur.load(); }, 20000));
    (void)m.eval("location.href = 'https://127.0.0.1:8443/'");
    ASSERT_TRUE(m.charge("https://127.0.0.1:8443/"));
    Dossier documents;
    const auto fichier = documents.chemin() / "ailleurs.txt";
    std::ofstream(fichier) << "ailleurs";
    fichiers::ajouter_en_attente(*m.app, {fichier.string()});
    // The run finds another page and puts the file back.
    ASSERT_TRUE(m.jusqua(
        [&] {
            auto &attente = m.app->state<EnAttente>();
            std::lock_guard verrou(attente.verrou);
            return !m.app->state<PagePrete>().valeur.load() &&
                   std::ranges::count(attente.chemins, fichier.string()) == 1;
        },
        10000))
        << demo.rapports().dump();
    (void)m.eval("location.href = 'https://localhost:8443/'");
    json appel;
    ASSERT_TRUE(m.jusqua(
        [&] {
            for (auto &r : demo.rapports())
                if (r.contains("appel")) appel = r;
            return !appel.is_null();
        },
        20000));
    EXPECT_EQ(appel["origine"], "https://localhost:8443") << appel.dump();
    EXPECT_EQ(appel["ouvrir_fichiers"][0]["nom"], "ailleurs.txt");
}

TEST(PageLente, AFunctionDefinedTenSecondsLateStillGetsTheCall) {
    SiteDemo demo;
    Moteur m;
    ASSERT_TRUE(m.charge("https://localhost:8443/"));
    (void)m.eval("location.href = '/?tardif=10000'");
    ASSERT_TRUE(m.charge("https://localhost:8443/?tardif=10000"));
    Dossier documents;
    const auto fichier = documents.chemin() / "lent.txt";
    std::ofstream(fichier) << "patience";
    fichiers::ajouter_en_attente(*m.app, {fichier.string()});
    json appel, definie;
    ASSERT_TRUE(m.jusqua(
        [&] {
            for (auto &r : demo.rapports()) {
                if (r.contains("appel")) appel = r;
                if (r.contains("fonction_definie")) definie = r;
            }
            return !appel.is_null() && !definie.is_null();
        },
        30000));
    EXPECT_EQ(appel["ouvrir_fichiers"][0]["nom"], "lent.txt");
    const auto ecart = appel["recu_a"].get<double>() - definie["fonction_definie"].get<double>();
    EXPECT_GE(ecart, 0);
    EXPECT_LE(ecart, 1000); // the script's next 250 ms tick, timers aside
}

} // namespace
