// The navigation policy in the real engine against the demo site: what stays
// in the window, what goes to the default handler, what opens a pop-up, and
// the reserved paths.

#include "moteur.hpp"
#include "site_demo.hpp"

#include "navigation/navigation.hpp"
#include "navigation/quitter.hpp"

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

constexpr const char *liens = "https://localhost:8443/test/liens";

struct Banc {
    SiteDemo demo{"up"};
    Moteur m;

    Banc() {
        if (!m.charge("https://localhost:8443/", 20000)) throw std::runtime_error("the site did not open");
        (void)m.eval("location.href = '/test/liens'");
        if (!m.charge(liens)) throw std::runtime_error("the links page did not open");
        demo.vider();
    }
    void cliquer(const std::string &id) { (void)m.eval("document.getElementById(" + json(id).dump() + ").click()"); }
};

struct CasLien {
    const char *id;
    const char *ouvert; // what the default handler receives; "" for nothing
    const char *charge; // where the window ends up
    bool quitte;
    const char *requete; // a path the site must have been asked for (a pop-up's page); "" for none
};

class Liens : public testing::TestWithParam<CasLien> {};

TEST_P(Liens, FollowThePolicy) {
    const CasLien cas = GetParam();
    Banc b;
    b.cliquer(cas.id);
    // What must happen, waited for; then a later marker, after which nothing
    // else the click asked for can still be pending.
    if (cas.quitte) {
        EXPECT_TRUE(b.m.jusqua([&] { return b.m.sortie_demandee().has_value(); }, 20000));
    }
    if (*cas.ouvert) {
        EXPECT_TRUE(b.m.jusqua([&] { return !b.m.ouvert().empty(); }, 20000));
    }
    if (*cas.requete) {
        EXPECT_TRUE(b.m.jusqua([&] { return b.demo.compter(cas.requete) > 0; }, 20000)) << b.demo.requetes().dump();
    }
    if (*cas.charge) {
        EXPECT_TRUE(b.m.charge(cas.charge, 20000)) << b.m.adresse();
    }
    ASSERT_TRUE(b.m.marqueur());
    const auto ouvert = b.m.ouvert();
    if (*cas.ouvert) {
        ASSERT_EQ(ouvert.size(), 1u);
        EXPECT_EQ(ouvert[0], cas.ouvert);
    } else {
        EXPECT_TRUE(ouvert.empty()) << ouvert[0];
    }
    EXPECT_EQ(b.m.sortie_demandee(), cas.quitte ? std::optional<int>(0) : std::nullopt);
    if (!cas.quitte) {
        EXPECT_EQ(b.m.adresse(), cas.charge);
    }
    if (*cas.requete) {
        EXPECT_EQ(b.demo.compter(cas.requete), 1u) << b.demo.requetes().dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Cas, Liens,
                         testing::Values(
                             // Foreign pages go to the browser and the window stays where it was.
                             CasLien{"etranger", "https://example.org/", liens, false, ""},
                             CasLien{"http-hote", "http://localhost:8080/page", liens, false, ""},
                             CasLien{"tel", "", liens, false, ""},
                             CasLien{"mailto", "mailto:contact@example.org", liens, false, ""},
                             // New windows: only the site's /api/ opens, in the engine's pop-up.
                             CasLien{"blank-api-x", "", liens, false, "/api/x"},
                             CasLien{"ouvrir-api", "", liens, false, "/api/fenetre"},
                             CasLien{"blank-api", "https://localhost:8443/api", liens, false, ""},
                             CasLien{"blank-apix", "https://localhost:8443/apix", liens, false, ""},
                             CasLien{"blank-racine", "https://localhost:8443/", liens, false, ""},
                             CasLien{"blank-etranger", "https://example.org/", liens, false, ""},
                             CasLien{"ouvrir-etranger", "https://example.org/", liens, false, ""},
                             CasLien{"ouvrir-vide", "", liens, false, ""}, CasLien{"ouvrir-blob", "", liens, false, ""},
                             CasLien{"ouvrir-data", "", liens, false, ""},
                             // The reserved paths are commands; near misses are ordinary pages.
                             CasLien{"quitter", "", "", true, ""}, CasLien{"quitter-query", "", "", true, ""},
                             CasLien{"quitter-slash", "", "https://localhost:8443/__quitter/", false, "/__quitter/"},
                             CasLien{"quitter-maj", "", "https://localhost:8443/__QUITTER", false, "/__QUITTER"},
                             CasLien{"quitter-http", "http://localhost:8080/__quitter", liens, false, ""},
                             // A redirect is judged by where it leads.
                             CasLien{"redirige-etranger", "https://example.org/", liens, false, ""},
                             CasLien{"redirige-quitter", "", "", true, ""},
                             CasLien{"redirige-page", "", "https://localhost:8443/page", false, "/page"},
                             // Local files never load, whoever asks.
                             CasLien{"fichier", "", liens, false, ""}),
                         [](const auto &info) {
                             std::string nom = info.param.id;
                             std::replace(nom.begin(), nom.end(), '-', '_');
                             return nom;
                         });

TEST(CommandeMiseAJour, SetsTheFlagAndLoadsNothing) {
    Banc b;
    auto &confirmee = b.m.app->state<navigation::MiseAJourConfirmee>().valeur;
    EXPECT_FALSE(confirmee.load());
    b.cliquer("mise-a-jour");
    EXPECT_TRUE(b.m.jusqua([&] { return confirmee.load(); }, 20000));
    ASSERT_TRUE(b.m.marqueur());
    EXPECT_EQ(b.m.adresse(), liens);
    EXPECT_FALSE(b.m.sortie_demandee());
    EXPECT_EQ(b.demo.compter("/__mise_a_jour"), 0u);
}

TEST(Quitter, OnASubdomainQuitsWithoutAnyRequest) {
    Banc b;
    (void)b.m.eval("location.href = 'https://www.localhost:8443/__quitter'");
    EXPECT_TRUE(b.m.jusqua([&] { return b.m.sortie_demandee() == std::optional<int>(0); }, 20000));
}

TEST(Quitter, OnTheShellsOwnOriginQuits) {
    SiteDemo demo("maintenance"); // the start page stays
    Moteur m;
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    (void)m.eval("location.href = 'bramolet://localhost/__quitter'");
    EXPECT_TRUE(m.jusqua([&] { return m.sortie_demandee() == std::optional<int>(0); }, 20000));
}

TEST(Quitter, TheQuitScriptOnTheStartPageQuits) {
    SiteDemo demo("maintenance"); // the start page stays
    Moteur m;
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    ASSERT_TRUE(m.fenetre->evaluate(navigation::script_quitter()));
    EXPECT_TRUE(m.jusqua([&] { return m.sortie_demandee() == std::optional<int>(0); }, 20000));
}

TEST(ClicMilieu, OpensAnApiLinkInAPopUpAndLeavesTheWindow) {
    Banc b;
    const auto fenetre = chercher_fenetre(b.m.affichage.nom(), "Bramolet", std::chrono::seconds(5));
    ASSERT_TRUE(fenetre);
    // The link's centre: its top-left corner is (680, 140), it is 200 × 40.
    executer({"xdotool", "mousemove", "--window", std::to_string(*fenetre), "780", "160", "click", "2"},
             {{"DISPLAY", b.m.affichage.nom()}, {"PATH", std::getenv("PATH")}});
    EXPECT_TRUE(b.m.jusqua([&] { return b.demo.compter("/api/y") == 1; }, 20000)) << b.demo.requetes().dump();
    EXPECT_EQ(b.m.adresse(), liens);
    EXPECT_TRUE(b.m.ouvert().empty());
}

TEST(CadreEtranger, KeepsItsFrameAndOpensNothing) {
    Banc b;
    // The frame's origin is foreign to the program (an address host) and on
    // loopback; only this test lets the engine accept its certificate.
    platform::test_hooks::trust_test_certificate_for(*b.m.app, "127.0.0.1");
    (void)b.m.eval("location.href = '/test/cadre-etranger?src=' + encodeURIComponent('https://127.0.0.1:8443/cadre')");
    ASSERT_TRUE(b.m.charge("https://localhost:8443/test/cadre-etranger?src=https%3A%2F%2F127.0.0.1%3A8443%2Fcadre"));
    EXPECT_TRUE(b.m.jusqua([&] { return b.demo.compter("/cadre") == 1; }, 20000)) << b.demo.requetes().dump();
    ASSERT_TRUE(b.m.marqueur());
    EXPECT_TRUE(b.m.ouvert().empty());
    EXPECT_EQ(b.m.adresse(), "https://localhost:8443/test/cadre-etranger?src=https%3A%2F%2F127.0.0.1%3A8443%2Fcadre");
}

} // namespace
