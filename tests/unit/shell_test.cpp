// The shell's own texts and records: the page globals, the failure report,
// the grants, and the fit to the screen.

#include "shell/configuration.hpp"
#include "shell/echec_demarrage.hpp"
#include "shell/fenetre.hpp"

#include "navigation/origine.hpp"
#include "platform/assets.hpp"

#include "case_name.hpp"
#include "fake_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

using namespace bramolet;
using namespace bramolet::shell;

namespace {

// What the globals hold is read back from the real engine (moteur_test);
// here, only that no value can end its string early.
TEST(ScriptInitialisation, WritesEveryValueAsAJsonString) {
    // The second argument holds a backslash followed by the letter n, not a line break, so the
    // text expected below has that backslash doubled.
    const std::string s = script_initialisation("1.3\"x", "li\\nux", "https://x/\"\\</script>");
    EXPECT_NE(s.find("version: \"1.3\\\"x\""), std::string::npos) << s;
    EXPECT_NE(s.find("plateforme: \"li\\\\nux\""), std::string::npos) << s;
    // The quote and the backslash are escaped, while the closing script tag must come through
    // unchanged.
    EXPECT_NE(s.find("window.bramoletSite = \"https://x/\\\"\\\\</script>\";"), std::string::npos) << s;
}

// One error text and the opening of the message it must give; the advice after it is the same for
// every case and stays in the test body.
struct CasEchec {
    std::string erreur;
    std::string premiere_ligne;
};

class EchecDemarrage : public testing::TestWithParam<CasEchec> {};

TEST_P(EchecDemarrage, QuotesTheErrorAndGivesTheAdvice) {
    // The whole message is compared, so the site passed here must also reappear in the advice.
    const std::string texte = message_echec_demarrage(GetParam().erreur, "bramolet.fr");
    EXPECT_EQ(texte, GetParam().premiere_ligne +
                         "\n\nRedémarrez l'ordinateur, puis réinstallez Bramolet depuis bramolet.fr si le problème "
                         "persiste. Vous pouvez aussi utiliser Bramolet dans votre navigateur.");
}

// An empty error still keeps its parentheses, and a line break inside the error is kept as it is,
// so the third opening spans two lines.
INSTANTIATE_TEST_SUITE_P(
    Erreurs, EchecDemarrage,
    testing::Values(CasEchec{"", "Bramolet n'a pas pu démarrer ()."},
                    CasEchec{"cannot open display: :0", "Bramolet n'a pas pu démarrer (cannot open display: :0)."},
                    CasEchec{"ligne 1\nligne 2", "Bramolet n'a pas pu démarrer (ligne 1\nligne 2)."}),
    support::NamedBy<&CasEchec::erreur>{});

TEST(Permissions, TheSiteGetsTheTwoWindowOperationsOnItsPortOnly) {
    using platform::Operation;
    // With an empty port the site is granted on the default HTTPS port, which is why 8443 is
    // refused below.
    const auto grants = permissions("bramolet.fr", "");
    const platform::LocalAssetOrigin local{"bramolet", "localhost"};
    // The defaults describe a request that can be granted, so a case changes only what it tests.
    // The parsed address is dereferenced unchecked: every address given here must parse.
    auto permis = [&](const char *adresse, Operation op, const char *label = "principale", bool haut = true) {
        return platform::bridge_allows(grants, local, {op, label, *platform::parse_url(adresse), haut});
    };
    EXPECT_TRUE(permis("https://bramolet.fr/dossiers", Operation::StartDragging));
    EXPECT_TRUE(permis("https://www.bramolet.fr/", Operation::ToggleMaximize));
    EXPECT_TRUE(permis("https://a.b.bramolet.fr/", Operation::ToggleMaximize));
    EXPECT_FALSE(permis("https://bramolet.fr/", Operation::WindowTitle));
    EXPECT_FALSE(permis("https://bramolet.fr/", Operation::AppVersion));
    EXPECT_FALSE(permis("https://bramolet.fr:8443/", Operation::StartDragging));
    EXPECT_FALSE(permis("http://bramolet.fr/", Operation::StartDragging));
    // Hosts match by whole labels: this one merely ends with the same letters, without a dot
    // before them, and the next merely begins with the site's name.
    EXPECT_FALSE(permis("https://xbramolet.fr/", Operation::StartDragging));
    EXPECT_FALSE(permis("https://bramolet.fr.evil.com/", Operation::StartDragging));
    // Address and operation are those of a granted request, so the label alone, then the last flag
    // alone, causes the refusal.
    EXPECT_FALSE(permis("https://bramolet.fr/", Operation::StartDragging, "autre"));
    EXPECT_FALSE(permis("https://bramolet.fr/", Operation::StartDragging, "principale", false));
    // The local page may read the title and the version, both refused to the site above.
    EXPECT_TRUE(permis("bramolet://localhost/index.html", Operation::WindowTitle));
    EXPECT_TRUE(permis("bramolet://localhost/index.html", Operation::AppVersion));
    // Neither origin is granted these operations, not even the application's own page.
    for (Operation op :
         {Operation::OpenUrl, Operation::ShowDialog, Operation::CheckUpdate, Operation::SaveWindowState}) {
        EXPECT_FALSE(permis("bramolet://localhost/index.html", op));
        EXPECT_FALSE(permis("https://bramolet.fr/", op));
    }
}

TEST(Permissions, AnExplicitSitePortMustMatch) {
    // A configured port replaces the default one rather than adding to it: the same host without a
    // port is refused.
    const auto grants = permissions("localhost", "8443");
    const platform::LocalAssetOrigin local{"bramolet", "localhost"};
    auto permis = [&](const char *adresse) {
        return platform::bridge_allows(
            grants, local, {platform::Operation::StartDragging, "principale", *platform::parse_url(adresse), true});
    };
    EXPECT_TRUE(permis("https://localhost:8443/"));
    EXPECT_FALSE(permis("https://localhost/"));
    EXPECT_FALSE(permis("https://localhost:8444/"));
}

using support::FakeWindow;

bool centree(const FakeWindow &f) {
    return std::ranges::find(f.calls, "center") != f.calls.end();
}

// The window and the work area are in physical pixels, but the expected size is in logical ones,
// so the scale counts in the result.
struct CasEcran {
    platform::PhysicalSize fenetre;
    platform::PhysicalSize zone;
    double echelle;
    std::optional<platform::LogicalSize> attendue; // nullopt: left alone
};

class Ajustement : public testing::TestWithParam<CasEcran> {};

TEST_P(Ajustement, ShrinksAndCentresOnlyWhatDoesNotFit) {
    const CasEcran cas = GetParam();
    FakeWindow f;
    f.outer = cas.fenetre;
    f.screen_list = {platform::Screen{{0, 0}, cas.zone, cas.echelle}};
    ajuster_a_l_ecran(f);
    // Stops the test on a mismatch, since the requested size is dereferenced below whenever one is
    // expected.
    ASSERT_EQ(f.requested_size.has_value(), cas.attendue.has_value());
    EXPECT_EQ(centree(f), cas.attendue.has_value());
    if (cas.attendue) {
        EXPECT_DOUBLE_EQ(f.requested_size->width, cas.attendue->width);
        EXPECT_DOUBLE_EQ(f.requested_size->height, cas.attendue->height);
    }
}

// The margin is 40 logical pixels in each direction: 1366x728 at scale 1 gives 1326x688, and
// 2880x1620 at 1.5 is 1920x1080, hence 1880x1040. An exact fit is left alone. One pixel too many
// in width is enough to set both sides from the work area, as 1321 against 1320 shows.
INSTANTIATE_TEST_SUITE_P(
    Ecrans, Ajustement,
    testing::Values(CasEcran{{1320, 880}, {1920, 1040}, 1.0, std::nullopt},
                    CasEcran{{1320, 880}, {1320, 880}, 1.0, std::nullopt},
                    CasEcran{{1320, 880}, {1366, 728}, 1.0, platform::LogicalSize{1326, 688}},
                    CasEcran{{1321, 880}, {1320, 2000}, 1.0, platform::LogicalSize{1280, 1960}},
                    // A scaled screen: the work area in logical pixels less the margin, in floating point.
                    CasEcran{{3000, 2000}, {2880, 1620}, 1.5, platform::LogicalSize{1880, 1040}},
                    CasEcran{{2640, 1760}, {2560, 1400}, 2.0, platform::LogicalSize{1240, 660}}),
    [](const auto &info) {
        const CasEcran &c = info.param;
        // The scale is written in tenths, so 1.5 appears as 15 and the name needs no decimal
        // point.
        return support::case_name(info.index, std::to_string(c.fenetre.width) + "x" + std::to_string(c.fenetre.height) +
                                                  " sur " + std::to_string(c.zone.width) + "x" +
                                                  std::to_string(c.zone.height) + " echelle " +
                                                  std::to_string(int(c.echelle * 10)));
    });

// A plain test beside the parameterized ones: GoogleTest puts those under the Ecrans/ prefix, so
// the two suites stay apart.
TEST(Ajustement, WithoutAScreenNothingMoves) {
    FakeWindow f;
    // Larger than every work area in the table above, so only the empty screen list can explain
    // that nothing is requested.
    f.outer = platform::PhysicalSize{5000, 5000};
    f.screen_list.clear();
    ajuster_a_l_ecran(f);
    EXPECT_FALSE(f.requested_size);
    EXPECT_FALSE(centree(f));
}

// A start page opened without the shell's globals still probes the site of
// this build, not the production one.
TEST(PageAccueil, FallsBackOnTheBuildsOwnSite) {
    const platform::ShellConfig config = configuration_shell();
    const auto *page = platform::find_embedded_asset(std::span(config.assets, config.asset_count), "/index.html");
    ASSERT_NE(page, nullptr);
    const std::string texte(page->bytes);
    // The expected text is built from the compiled-in origin, so the test holds whichever site the
    // build is made for.
    EXPECT_NE(texte.find("window.bramoletSite || \"" + std::string(navigation::origine_site) + "\""),
              std::string::npos);
    // The placeholder must be gone from the embedded page, which shows that the substitution took
    // place everywhere it appears.
    EXPECT_EQ(texte.find("%ORIGINE_SITE%"), std::string::npos);
}

} // namespace
