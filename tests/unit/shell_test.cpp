// The shell's own texts and records: the page globals, the failure report,
// the grants, and the fit to the screen.

#include "shell/configuration.hpp"
#include "shell/echec_demarrage.hpp"
#include "shell/fenetre.hpp"

#include <gtest/gtest.h>

using namespace bramolet;

namespace {

TEST(ScriptInitialisation, IsExactlyTheGlobalsOfThisBuild) {
    EXPECT_EQ(script_initialisation("1.3.1", "linux", "https://bramolet.fr/"),
              "window.bramoletApp = { version: \"1.3.1\", plateforme: \"linux\" }; window.bramoletSite = "
              "\"https://bramolet.fr/\"; window.bramoletWindows = window.bramoletApp;");
}

TEST(ScriptInitialisation, WritesTheSiteAsAJsonString) {
    // A quote or a backslash in the origin cannot end the string early.
    const std::string s = script_initialisation("1.3.1", "linux", "https://x/\"\\</script>");
    EXPECT_NE(s.find("window.bramoletSite = \"https://x/\\\"\\\\</script>\";"), std::string::npos) << s;
}

struct CasEchec {
    std::string erreur;
    std::string premiere_ligne;
};

class EchecDemarrage : public testing::TestWithParam<CasEchec> {};

TEST_P(EchecDemarrage, QuotesTheErrorAndGivesTheAdvice) {
    const std::string texte = message_echec_demarrage(GetParam().erreur, "bramolet.fr");
    EXPECT_EQ(texte, GetParam().premiere_ligne +
                         "\n\nRedémarrez l'ordinateur, puis réinstallez Bramolet depuis bramolet.fr si le problème "
                         "persiste. Vous pouvez aussi utiliser Bramolet dans votre navigateur.");
}

INSTANTIATE_TEST_SUITE_P(
    Erreurs, EchecDemarrage,
    testing::Values(CasEchec{"", "Bramolet n'a pas pu démarrer ()."},
                    CasEchec{"cannot open display: :0", "Bramolet n'a pas pu démarrer (cannot open display: :0)."},
                    CasEchec{"ligne 1\nligne 2", "Bramolet n'a pas pu démarrer (ligne 1\nligne 2)."}));

TEST(Permissions, TheSiteGetsTheTwoWindowOperationsOnItsPortOnly) {
    using platform::Operation;
    const auto grants = permissions("bramolet.fr", "");
    const platform::LocalAssetOrigin local{"bramolet", "localhost"};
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
    EXPECT_FALSE(permis("https://xbramolet.fr/", Operation::StartDragging));
    EXPECT_FALSE(permis("https://bramolet.fr.evil.com/", Operation::StartDragging));
    EXPECT_FALSE(permis("https://bramolet.fr/", Operation::StartDragging, "autre"));
    EXPECT_FALSE(permis("https://bramolet.fr/", Operation::StartDragging, "principale", false));
    EXPECT_TRUE(permis("bramolet://localhost/index.html", Operation::WindowTitle));
    EXPECT_TRUE(permis("bramolet://localhost/index.html", Operation::AppVersion));
    for (Operation op :
         {Operation::OpenUrl, Operation::ShowDialog, Operation::CheckUpdate, Operation::SaveWindowState}) {
        EXPECT_FALSE(permis("bramolet://localhost/index.html", op));
        EXPECT_FALSE(permis("https://bramolet.fr/", op));
    }
}

TEST(Permissions, AnExplicitSitePortMustMatch) {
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

// A window whose size and screen are what the test says.
class FenetreFictive final : public platform::Window {
public:
    platform::PhysicalSize taille;
    std::optional<platform::Screen> ecran;
    std::optional<platform::LogicalSize> taille_demandee;
    bool centree = false;

    std::string label() const override { return "principale"; }
    platform::Result<platform::PhysicalSize> outer_size() override { return taille; }
    platform::Result<std::optional<platform::Screen>> current_screen() override { return ecran; }
    platform::Result<void> set_size(platform::LogicalSize s) override {
        taille_demandee = s;
        return {};
    }
    platform::Result<void> center() override {
        centree = true;
        return {};
    }
#define NON(type, nom, ...)                                                                                            \
    platform::Result<type> nom(__VA_ARGS__) override {                                                                 \
        return platform::fail("fictive");                                                                              \
    }
    NON(void, evaluate, const std::string &)
    NON(platform::PhysicalSize, inner_size)
    NON(platform::PhysicalPosition, outer_position)
    NON(std::vector<platform::Screen>, screens)
    NON(void, set_position, platform::PhysicalPosition)
    NON(platform::Theme, theme)
    NON(void, set_background, platform::Rgba)
    NON(void, set_webview_background, platform::Rgba)
    NON(void, set_title_bar_colours, platform::Rgba, platform::Rgba)
    NON(void, set_title, const std::string &)
    NON(std::string, title)
    NON(bool, is_maximized)
    NON(void, set_maximized, bool)
    NON(bool, is_fullscreen)
    NON(void, set_fullscreen, bool)
    NON(bool, is_visible)
    NON(bool, is_decorated)
    NON(void, set_decorated, bool)
    NON(void, bring_forward)
    NON(void, close)
    NON(void, on_window_event, std::function<platform::CloseDecision(platform::Window &, platform::WindowEvent)>)
#undef NON
};

struct CasEcran {
    platform::PhysicalSize fenetre;
    platform::PhysicalSize zone;
    double echelle;
    std::optional<platform::LogicalSize> attendue; // nullopt: left alone
};

class Ajustement : public testing::TestWithParam<CasEcran> {};

TEST_P(Ajustement, ShrinksAndCentresOnlyWhatDoesNotFit) {
    const CasEcran cas = GetParam();
    FenetreFictive f;
    f.taille = cas.fenetre;
    f.ecran = platform::Screen{{0, 0}, cas.zone, cas.echelle};
    ajuster_a_l_ecran(f);
    ASSERT_EQ(f.taille_demandee.has_value(), cas.attendue.has_value());
    EXPECT_EQ(f.centree, cas.attendue.has_value());
    if (cas.attendue) {
        EXPECT_DOUBLE_EQ(f.taille_demandee->width, cas.attendue->width);
        EXPECT_DOUBLE_EQ(f.taille_demandee->height, cas.attendue->height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ecrans, Ajustement,
    testing::Values(CasEcran{{1320, 880}, {1920, 1040}, 1.0, std::nullopt},
                    CasEcran{{1320, 880}, {1320, 880}, 1.0, std::nullopt},
                    CasEcran{{1320, 880}, {1366, 728}, 1.0, platform::LogicalSize{1326, 688}},
                    CasEcran{{1321, 880}, {1320, 2000}, 1.0, platform::LogicalSize{1280, 1960}},
                    // A scaled screen: the work area in logical pixels less the margin, in floating point.
                    CasEcran{{3000, 2000}, {2880, 1620}, 1.5, platform::LogicalSize{1880, 1040}},
                    CasEcran{{2640, 1760}, {2560, 1400}, 2.0, platform::LogicalSize{1240, 660}}));

TEST(Ajustement, WithoutAScreenNothingMoves) {
    FenetreFictive f;
    f.taille = {5000, 5000};
    f.ecran = std::nullopt;
    ajuster_a_l_ecran(f);
    EXPECT_FALSE(f.taille_demandee);
    EXPECT_FALSE(f.centree);
}

} // namespace
