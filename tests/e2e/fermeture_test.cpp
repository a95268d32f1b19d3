// Closing the window asks the page first: the real engine and the demo
// site's pages, and the real binary for the exit status.

#include "moteur.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::shell;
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
            if (!m.charge("https://localhost:8443" + chemin, 20000)) throw std::runtime_error("the page did not open");
        }
        // The page's answers as the shell's script receives them, and its
        // own question before it blocks on it: the signs that a request has
        // been dealt with.
        (void)m.eval("const demander = window.bramoletPeutQuitter; window.reponsesRecues = [];"
                     "window.bramoletPeutQuitter = () => demander().then(r => {"
                     "  window.reponsesRecues.push(r); return r; });"
                     "const confirmer = window.confirm; window.confirm = t => {"
                     "  navigator.sendBeacon('/__demo/rapport', JSON.stringify({question: t}));"
                     "  return confirmer(t); };");
        demo.vider();
    }
    // WM_DELETE_WINDOW from outside, as the close button sends it.
    void fermer() {
        if (!id) id = chercher_fenetre(m.affichage.nom(), "Bramolet", 20s);
        if (!id) throw std::runtime_error("no window to close");
        demander_fermeture(m.affichage.nom(), *id);
    }
    // The page has been asked `n` times in all.
    bool demandee(std::size_t n) {
        return m.jusqua([&] { return appels(demo) == n; }, 20000);
    }
    // The shell has received the page's answer to its `n`-th question.
    bool repondue(std::size_t n) {
        return m.jusqua([&] { return m.eval("return window.reponsesRecues.length") == n; }, 20000);
    }
    // A close goes ahead within a moment, even on a busy machine.
    bool fermee() {
        return m.jusqua([&] { return !ouverte(); }, 20000);
    }
    std::optional<unsigned long> id;
    bool ouverte() { return m.app->window(label_principale) != nullptr; }
};

// A second request within 4 s closes without asking: a page that never
// answers shows it below, and the rule itself is tested with a clock of the
// test's own (quitter_test).
TEST(Fermeture, APageThatSaysNoKeepsTheWindow) {
    Page p("/test/quitter?reponse=non");
    p.fermer();
    ASSERT_TRUE(p.repondue(1));
    EXPECT_TRUE(p.ouverte());
    EXPECT_FALSE(p.m.sortie_demandee());
    EXPECT_EQ(appels(p.demo), 1u);
}

TEST(Fermeture, ARequestFiveSecondsLaterAsksAgain) {
    Page p("/test/quitter?reponse=non");
    p.fermer();
    ASSERT_TRUE(p.repondue(1));
    // The first request was dealt with before its answer came back.
    const auto apres = std::chrono::steady_clock::now() + 4500ms;
    ASSERT_TRUE(p.m.jusqua([&] { return std::chrono::steady_clock::now() >= apres; }, 10000));
    p.fermer();
    ASSERT_TRUE(p.repondue(2));
    EXPECT_TRUE(p.ouverte());
    EXPECT_FALSE(p.m.sortie_demandee());
    EXPECT_EQ(appels(p.demo), 2u);
}

TEST(Fermeture, APageThatNeverAnswersIsClosedByASecondRequest) {
    Page p("/test/quitter?reponse=jamais");
    p.fermer();
    ASSERT_TRUE(p.demandee(1));
    EXPECT_TRUE(p.ouverte());
    EXPECT_FALSE(p.m.sortie_demandee());
    p.fermer();
    EXPECT_TRUE(p.fermee());
    EXPECT_EQ(appels(p.demo), 1u);
}

TEST(Fermeture, APageThatSaysYesQuitsAtTheFirstRequest) {
    Page p("/test/quitter?reponse=oui");
    p.fermer();
    EXPECT_TRUE(p.m.jusqua([&] { return p.m.sortie_demandee() == std::optional<int>(0); }, 20000));
    EXPECT_EQ(appels(p.demo), 1u);
}

TEST(Fermeture, TheDemoPageWithUnsavedTextStays) {
    Page p("/");
    (void)p.m.eval("const b = document.getElementById('brouillon'); b.value = 'Brouillon';"
                   "b.dispatchEvent(new Event('input'));");
    ASSERT_EQ(p.m.eval("return document.getElementById('etat-brouillon').textContent"),
              "Modifications non enregistrées");
    p.fermer();
    // The page's own question is open: nothing can have decided yet.
    ASSERT_TRUE(p.m.jusqua(
        [&] { return std::ranges::any_of(p.demo.rapports(), [](const json &r) { return r.contains("question"); }); },
        20000))
        << p.demo.rapports().dump();
    EXPECT_TRUE(p.ouverte());
    EXPECT_FALSE(p.m.sortie_demandee());
    p.fermer(); // the question is still open: the second request wins
    EXPECT_TRUE(p.fermee());
}

// The real binary: the exit status after the page agreed, and on the start
// page whether the site answers or not.
struct CasBinaire {
    const char *nom;
    const char *mode;  // the demo site's health mode; "" for no site at all
    const char *signe; // a report key or a request path that shows the page's scripts have run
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
    auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 30s);
    ASSERT_TRUE(fenetre);
    if (*cas.signe) {
        ASSERT_TRUE(patienter(
            [&] {
                return std::ranges::any_of(demo->rapports(), [&](const json &r) { return r.contains(cas.signe); }) ||
                       demo->compter(cas.signe) > 0;
            },
            30s));
    }
    demander_fermeture(affichage.nom(), *fenetre);
    EXPECT_EQ(programme.attendre(20s), std::optional<int>(0))
        << programme.sortie() << (demo ? demo->rapports().dump() + demo->requetes().dump() : "");
}

INSTANTIATE_TEST_SUITE_P(Pages, Binaire,
                         testing::Values(CasBinaire{"accueil_hors_ligne", "", ""},
                                         CasBinaire{"accueil_maintenance", "maintenance", "/api/sante"},
                                         CasBinaire{"accueil_site_muet", "muet", "/api/sante"},
                                         CasBinaire{"site_sans_texte", "up", "observe_avis"}),
                         [](const auto &info) { return std::string(info.param.nom); });

} // namespace
