// Closing the window asks the page first: the real engine and the demo
// site's pages, and the real binary for the exit status.

#include "moteur.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;
namespace t = bramolet::platform::test_hooks;

namespace {

std::size_t appels(SiteDemo &demo) {
    std::size_t n = 0;
    for (auto &r : demo.rapports())
        if (r.is_object() && (r.contains("peut_quitter_appel") || r.contains("peut_quitter"))) ++n;
    return n;
}

struct Page {
    SiteDemo demo{"up"};
    Moteur m;
    explicit Page(const std::string &chemin) {
        if (!m.charge("https://localhost:8443/", 20000)) throw std::runtime_error("the site did not open");
        if (chemin != "/") {
            (void)m.eval("location.href = " + json(chemin).dump());
            if (!m.charge("https://localhost:8443" + chemin)) throw std::runtime_error("the page did not open");
        }
        demo.vider();
    }
    // WM_DELETE_WINDOW from outside, as the close button sends it.
    void fermer() {
        if (!id) id = chercher_fenetre(m.affichage.nom(), "Bramolet", std::chrono::seconds(5));
        if (!id) throw std::runtime_error("no window to close");
        demander_fermeture(m.affichage.nom(), *id);
        m.pause(600);
    }
    // A close goes ahead within a moment, even on a busy machine.
    bool fermee() {
        return m.jusqua([&] { return !ouverte(); }, 6000);
    }
    std::optional<unsigned long> id;
    bool ouverte() { return m.app->window(label_principale) != nullptr; }
};

TEST(Fermeture, APageThatSaysNoKeepsTheWindowUntilASecondRequestWithinFourSeconds) {
    Page p("/test/quitter?reponse=non");
    p.fermer();
    EXPECT_TRUE(p.ouverte());
    EXPECT_FALSE(p.m.sortie_demandee());
    EXPECT_EQ(appels(p.demo), 1u);
    p.m.pause(1500); // about 2 s after the first request
    p.fermer();
    EXPECT_TRUE(p.fermee());
    EXPECT_EQ(appels(p.demo), 1u) << "the second request must close without asking";
}

TEST(Fermeture, ARequestFiveSecondsLaterAsksAgain) {
    Page p("/test/quitter?reponse=non");
    p.fermer();
    p.m.pause(4500);
    p.fermer();
    EXPECT_TRUE(p.ouverte());
    EXPECT_EQ(appels(p.demo), 2u);
}

TEST(Fermeture, APageThatNeverAnswersIsClosedByASecondRequest) {
    Page p("/test/quitter?reponse=jamais");
    p.fermer();
    EXPECT_TRUE(p.ouverte());
    p.fermer();
    EXPECT_TRUE(p.fermee());
}

TEST(Fermeture, APageThatSaysYesQuitsAtTheFirstRequest) {
    Page p("/test/quitter?reponse=oui");
    p.fermer();
    EXPECT_TRUE(p.m.jusqua([&] { return p.m.sortie_demandee() == std::optional<int>(0); }, 3000));
    EXPECT_EQ(appels(p.demo), 1u);
}

TEST(Fermeture, TheDemoPageWithUnsavedTextStays) {
    Page p("/");
    (void)p.m.eval("const b = document.getElementById('brouillon'); b.value = 'Brouillon';"
                   "b.dispatchEvent(new Event('input'));");
    ASSERT_EQ(p.m.eval("return document.getElementById('etat-brouillon').textContent"),
              "Modifications non enregistrées");
    p.fermer();
    EXPECT_TRUE(p.ouverte());
    EXPECT_FALSE(p.m.sortie_demandee());
    p.fermer(); // the page's own question is still open: the second request wins
    EXPECT_TRUE(p.fermee());
}

// The real binary: the exit status after the page agreed, and on the start
// page whether the site answers or not.
struct CasBinaire {
    const char *nom;
    const char *mode; // the demo site's health mode; "" for no site at all
    const char *page; // a request of the page that shows it has loaded
};

class Binaire : public testing::TestWithParam<CasBinaire> {};

TEST_P(Binaire, OneCloseRequestEndsWithStatusZero) {
    const CasBinaire cas = GetParam();
    std::optional<SiteDemo> demo;
    if (*cas.mode) demo.emplace(cas.mode);
    Affichage affichage;
    Dossier maison;
    Processus programme({(dossier_construction() / "bramolet").string()},
                        environnement(affichage.nom(), maison.chemin()), std::nullopt, true);
    auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre);
    if (*cas.page) {
        ASSERT_TRUE(patienter([&] { return demo->compter(cas.page) > 0; }, 15s));
    }
    std::this_thread::sleep_for(2500ms); // the page's scripts have run
    demander_fermeture(affichage.nom(), *fenetre);
    EXPECT_EQ(programme.attendre(20s), std::optional<int>(0)) << programme.sortie();
}

INSTANTIATE_TEST_SUITE_P(Pages, Binaire,
                         testing::Values(CasBinaire{"accueil_hors_ligne", "", ""},
                                         CasBinaire{"accueil_maintenance", "maintenance", "/api/sante"},
                                         CasBinaire{"site_sans_texte", "up", "/"}),
                         [](const auto &info) { return std::string(info.param.nom); });

} // namespace
