// A page of another origin framed inside a site page, as an embedded
// third-party widget would be, tries to take the window after a click in
// it: with a blob page of its own, or by sending the shell's commands.

#include "case_name.hpp"
#include "moteur.hpp"
#include "site_demo.hpp"

#include "navigation/navigation.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace bramolet;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

std::string cadre_hostile(const std::string &action) {
    return "https://localhost:8443/test/cadre-etranger?src=https%3A%2F%2F127.0.0.1%3A8443%2Fattaque%3Faction%3D" +
           action;
}

struct Banc {
    SiteDemo demo{"up"};
    Moteur m; // the program's own window

    explicit Banc(const std::string &action) {
        platform::test_hooks::trust_test_certificate_for(*m.app, "127.0.0.1");
        if (!m.charge("https://localhost:8443/", 20000)) throw std::runtime_error("the site did not open");
        (void)platform::test_hooks::failed_loads();
        (void)m.eval("location.href = " + json(cadre_hostile(action)).dump());
        if (!m.charge(cadre_hostile(action))) throw std::runtime_error("the page with the frame did not open");
        if (!m.jusqua([&] { return rapport("charge"); }, 10000)) throw std::runtime_error("the frame did not load");
    }
    bool rapport(const std::string &etape) {
        for (auto &r : demo.rapports())
            if (r.is_object() && r.value("etape", "") == etape) return true;
        return false;
    }
    void cliquer_le_cadre() { m.cliquer("cadre"); }
    // Waits until the engine has stopped a top-level load of an address
    // starting with `debut`.
    bool bloque(const std::string &debut) {
        return m.jusqua(
            [&] {
                return std::ranges::any_of(platform::test_hooks::failed_loads(),
                                           [&](auto &u) { return u.starts_with(debut); });
            },
            10000);
    }
};

struct CasCommande {
    const char *action;
    const char *adresse;
};

std::ostream &operator<<(std::ostream &os, const CasCommande &c) {
    return os << c.action;
}

class CommandeDuCadre : public testing::TestWithParam<CasCommande> {};

TEST_P(CommandeDuCadre, IsDroppedAfterAClickInTheFrame) {
    const CasCommande cas = GetParam();
    Banc b(cas.action);
    auto &confirmee = b.m.app->state<navigation::MiseAJourConfirmee>().valeur;
    EXPECT_FALSE(confirmee.load());
    b.cliquer_le_cadre();
    ASSERT_TRUE(b.bloque(cas.adresse)) << b.demo.rapports().dump();
    ASSERT_TRUE(b.m.marqueur());
    EXPECT_EQ(b.m.sortie_demandee(), std::nullopt);
    EXPECT_FALSE(confirmee.load());
    EXPECT_EQ(b.m.adresse(), cadre_hostile(cas.action));
    EXPECT_TRUE(b.m.ouvert().empty());
    // The site's own page still commands the shell.
    (void)b.m.eval("location.href = '/__mise_a_jour'");
    EXPECT_TRUE(b.m.jusqua([&] { return confirmee.load(); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Commandes, CommandeDuCadre,
                         testing::Values(CasCommande{"quitter", "https://localhost:8443/__quitter"},
                                         CasCommande{"mise-a-jour", "https://localhost:8443/__mise_a_jour"},
                                         // A site page that goes on by itself would carry the
                                         // site's referrer: the frame must not take the window
                                         // there in the first place.
                                         CasCommande{"rebond", "https://localhost:8443/test/rebond"},
                                         CasCommande{"rebond-sans-referent", "https://localhost:8443/test/rebond"}),
                         support::NamedBy<&CasCommande::action>{});

TEST(BlobDuCadre, DoesNotTakeTheWindowAndReachesNoHandler) {
    Banc b("blob");
    b.cliquer_le_cadre();
    ASSERT_TRUE(b.bloque("blob:https://127.0.0.1:8443/")) << b.demo.rapports().dump();
    ASSERT_TRUE(b.m.marqueur());
    EXPECT_EQ(b.m.adresse(), cadre_hostile("blob"));
    EXPECT_TRUE(b.m.ouvert().empty());
}

// The site's page, with the user's unsaved work, stays when a frame sends the
// window to a blank page.
TEST(PageVideDuCadre, TheSitesPageStays) {
    Banc b("vide");
    (void)b.m.eval("window.travail = 'non enregistré'");
    b.cliquer_le_cadre();
    ASSERT_TRUE(b.m.jusqua([&] { return b.rapport("navigation-demandee"); }, 10000)) << b.demo.rapports().dump();
    ASSERT_TRUE(b.m.marqueur());
    EXPECT_EQ(b.m.adresse(), cadre_hostile("vide"));
    EXPECT_EQ(b.m.eval("return window.travail"), "non enregistré");
}

// A frame of another origin gets no pop-up of the program's, not even on an
// address of the site that the site's own pages may open.
TEST(FenetreDuCadre, IsNotOpened) {
    Banc b("fenetre");
    b.cliquer_le_cadre();
    ASSERT_TRUE(b.m.jusqua([&] { return b.rapport("fenetre-refusee") || b.rapport("fenetre-ecrite"); }, 10000))
        << b.demo.rapports().dump();
    EXPECT_TRUE(b.rapport("fenetre-refusee"));
    EXPECT_FALSE(b.rapport("fenetre-ecrite"));
    EXPECT_EQ(b.demo.compter("/api/fenetre"), 0u);
}

TEST(BlobDuSite, StillLoads) {
    Banc b("blob");
    (void)b.m.eval("location.href = URL.createObjectURL(new Blob(['<title>du site</title><p>ok</p>'],"
                   "{type: 'text/html'}))");
    EXPECT_TRUE(b.m.jusqua(
        [&] {
            const auto a = b.m.eval("return [location.href, document.title]");
            return a.is_array() && a[0].get<std::string>().starts_with("blob:https://localhost:8443/") &&
                   a[1] == "du site";
        },
        10000));
}

} // namespace
