// Who started a navigation or a download, and what such a page may do: the
// shell's commands only from a page of the policy, and no download without
// a click from a page of another origin.

#include "case_name.hpp"
#include "platform/initiator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace bramolet::platform;

TopLevelPolicy politique() {
    TopLevelPolicy p;
    p.schemes = {"bramolet", "about", "data"};
    p.https_site_hosts = {"bramolet.fr"};
    // Compared with the whole path: "/__quitter/" with a final slash is an ordinary page in the
    // cases below, while a query, as in "/__mise_a_jour?v=2", does not hide a reserved path.
    p.reserved_paths = {"/__quitter", "/__mise_a_jour"};
    return p;
}

// EXPECT_TRUE records a failure without stopping the test, so an empty Url is returned in place of
// reading a value that is not there.
Url analyser(const std::string &texte) {
    auto url = parse_url(texte);
    EXPECT_TRUE(url) << texte;
    return url.value_or(Url{});
}

struct CasCommande {
    const char *nom;
    std::string adresse;
    // An empty string is a different case: the navigation was seen, but it named no page.
    std::optional<std::string> referent; // nullopt: the engine never asked about it
    bool permise;
};

// Lets GoogleTest print the case's name when a test fails, in place of the raw bytes of the
// structure.
std::ostream &operator<<(std::ostream &os, const CasCommande &c) {
    return os << c.nom;
}

class Commande : public testing::TestWithParam<CasCommande> {};

TEST_P(Commande, SeulementDUnePageDeLaPolitique) {
    const CasCommande cas = GetParam();
    RecentActions actions;
    // Only the addresses of these two variables matter: they serve as distinct view identities and
    // their values are not used.
    int vue = 0, autre_vue = 0;
    // An action of the same view for another address, with a foreign referrer. It must not be
    // mistaken for the one under test.
    actions.note({&vue, "https://bramolet.fr/autre", true, "https://127.0.0.1/"});
    // What another view did never counts for this one.
    actions.note({&autre_vue, cas.adresse, true, "https://bramolet.fr/"});
    // Without a referrer nothing is noted for this view and address, so take finds no action and a
    // command must be refused.
    if (cas.referent) actions.note({&vue, cas.adresse, true, *cas.referent});
    // take removes the action it returns, so the second, identical call below has none to judge
    // by. It still expects true for the addresses that are not commands: the path with a final
    // slash, the ordinary page and the http address.
    EXPECT_EQ(command_allowed(politique(), analyser(cas.adresse), actions.take(&vue, cas.adresse)), cas.permise);
    // Once answered, the navigation commands nothing more.
    EXPECT_EQ(command_allowed(politique(), analyser(cas.adresse), actions.take(&vue, cas.adresse)),
              cas.adresse.ends_with("__quitter/") || cas.adresse.ends_with("/page") ||
                  cas.adresse.starts_with("http:"));
}

// Commands pass only from a page whose own address fits the policy: the site over https, a
// subdomain, or the shell's scheme. A missing, empty or unreadable referrer is refused like a
// foreign one. The last three cases are allowed despite a foreign referrer because their address
// is no command.
INSTANTIATE_TEST_SUITE_P(
    Cas, Commande,
    testing::Values(
        CasCommande{"site", "https://bramolet.fr/__quitter", "https://bramolet.fr/page", true},
        CasCommande{"sous_domaine", "https://bramolet.fr/__mise_a_jour", "https://www.bramolet.fr/", true},
        CasCommande{"page_du_shell", "bramolet://localhost/__quitter", "bramolet://localhost/index.html", true},
        CasCommande{"cadre_etranger", "https://bramolet.fr/__quitter", "https://127.0.0.1:8443/", false},
        CasCommande{"site_en_http", "https://bramolet.fr/__quitter", "http://bramolet.fr/", false},
        CasCommande{"hote_ressemblant", "https://bramolet.fr/__mise_a_jour", "https://xbramolet.fr/", false},
        CasCommande{"sans_referent", "https://bramolet.fr/__quitter", "", false},
        CasCommande{"jamais_vue", "https://bramolet.fr/__quitter", std::nullopt, false},
        CasCommande{"referent_illisible", "https://bramolet.fr/__quitter", "pas une adresse", false},
        CasCommande{"page_ordinaire_d_un_cadre", "https://bramolet.fr/page", "https://127.0.0.1/", true},
        CasCommande{"chemin_proche", "https://bramolet.fr/__quitter/", "https://127.0.0.1/", true},
        // Not a command at all: the navigation hook sends it to the browser.
        CasCommande{"adresse_etrangere", "http://bramolet.fr/__quitter", "https://127.0.0.1/", true}),
    bramolet::support::NamedBy<&CasCommande::nom>{});

// What shows without asking the navigation hook: the policy's addresses,
// never a reserved path, whatever the address.
TEST(SansDemander, LesAdressesDeLaPolitiqueHorsDesChemins) {
    const auto p = politique();
    // A reserved path is refused on a foreign host and under the shell's scheme as well.
    // "bramolet.fr.ailleurs.example" only begins with the site's name, so it is not one of its
    // subdomains.
    for (const auto &[adresse, montree] :
         std::vector<std::pair<std::string, bool>>{{"https://bramolet.fr/accueil", true},
                                                   {"https://app.bramolet.fr/", true},
                                                   {"bramolet://localhost/index.html", true},
                                                   {"about:blank", true},
                                                   {"https://bramolet.fr/__quitter", false},
                                                   {"https://ailleurs.example/__quitter", false},
                                                   {"bramolet://localhost/__mise_a_jour?v=2", false},
                                                   {"https://bramolet.fr.ailleurs.example/", false},
                                                   {"http://bramolet.fr/", false},
                                                   {"https://ailleurs.example/", false}})
        EXPECT_EQ(shown_without_asking(p, analyser(adresse)), montree) << adresse;
}

TEST(ActionsRecentes, LaDerniereDUneAdresseDansSaVueEtUnNombreBorne) {
    RecentActions actions;
    int vue = 0, autre = 0;
    actions.note({&vue, "https://bramolet.fr/a", false, "https://bramolet.fr/"});
    // Same view and same address as the line above, but with a click and another referrer. Both
    // are kept, and the newer one must answer first.
    actions.note({&vue, "https://bramolet.fr/a", true, "https://127.0.0.1/"});
    actions.note({&autre, "https://bramolet.fr/a", false, "https://bramolet.fr/"});
    ASSERT_TRUE(actions.find(&vue, "https://bramolet.fr/a"));
    // find leaves the action in place: after two calls, take can still return it.
    EXPECT_TRUE(actions.find(&vue, "https://bramolet.fr/a")->user_gesture);
    EXPECT_EQ(actions.take(&vue, "https://bramolet.fr/a")->referrer, "https://127.0.0.1/");
    EXPECT_EQ(actions.take(&vue, "https://bramolet.fr/a")->referrer, "https://bramolet.fr/");
    EXPECT_FALSE(actions.take(&vue, "https://bramolet.fr/a"));
    // Emptying one view's actions for this address leaves the other view's action for the same
    // address untouched.
    EXPECT_TRUE(actions.find(&autre, "https://bramolet.fr/a"));
    // The bound is shared by the views: a hundred later notes from one view are enough to push out
    // the other's single action, while the latest, number 99, is still found.
    for (int i = 0; i < 100; ++i)
        actions.note({&vue, "https://bramolet.fr/" + std::to_string(i), false, ""});
    EXPECT_FALSE(actions.find(&autre, "https://bramolet.fr/a"));
    EXPECT_TRUE(actions.find(&vue, "https://bramolet.fr/99"));
}

// A top-level document of the site is shown when the engine says a page of
// the site asked for it, or the shell; a frame of another origin never gets
// the window, whether it sent a referrer or not.
TEST(DocumentPrincipal, SeulUnePageDuSiteOuDuShellEnvoieLaFenetre) {
    struct Cas {
        const char *nom;
        std::string sec_fetch_site;
        std::optional<std::string> referent; // nullopt: no navigation action seen
        bool permis;
    };
    // "same-origin", "same-site", "none" and an empty header are accepted, the last two even with
    // no action seen. With "cross-site" the referrer decides: the shell's start page passes, while
    // a foreign, empty or unknown one does not. A value outside the known set, such as
    // "cross-origin", gets no better treatment.
    const std::vector<Cas> cas = {
        {"same origin", "same-origin", "https://bramolet.fr/a", true},
        {"a subdomain of the site", "same-site", "https://www.bramolet.fr/", true},
        {"the shell, a reload, the history", "none", std::nullopt, true},
        {"no header: the shell's scheme, blob:, data:", "", std::nullopt, true},
        {"the start page hands over", "cross-site", "bramolet://localhost/index.html", true},
        {"a frame of another origin", "cross-site", "https://127.0.0.1:8443/", false},
        {"a frame that sends no referrer", "cross-site", "", false},
        {"nothing known of the navigation", "cross-site", std::nullopt, false},
        {"an unknown value is judged as cross-site", "cross-origin", "https://127.0.0.1:8443/", false},
    };
    for (const auto &c : cas) {
        std::optional<NavigationAction> action;
        // The view, the address and the click are the same for each case, so only the header and
        // the referrer can change the answer.
        if (c.referent) action = NavigationAction{nullptr, "https://bramolet.fr/page", true, *c.referent};
        EXPECT_EQ(top_level_document_allowed(politique(), c.sec_fetch_site, action), c.permis) << c.nom;
    }
}

TEST(PageVide, SeulementCommePremierDocument) {
    const NavigationAction script{nullptr, "about:blank", false, ""};
    const NavigationAction clic{nullptr, "about:blank", true, ""};
    // The fifth field is set here while the click is false, so the last expectation shows that
    // this field alone is enough for a refusal.
    const NavigationAction lien{nullptr, "about:blank", false, "", true};
    // With false as first argument, a click or a link may lead to the blank page. With true, only
    // the action that has neither is accepted.
    EXPECT_TRUE(blank_page_allowed(false, clic));
    EXPECT_TRUE(blank_page_allowed(false, lien));
    EXPECT_TRUE(blank_page_allowed(true, script)); // a frame's own empty start
    EXPECT_FALSE(blank_page_allowed(true, clic));
    EXPECT_FALSE(blank_page_allowed(true, lien));
}

// The address given is that of the page asking for the window. An empty one is refused, so a page
// that cannot be named gets no popup.
TEST(FenetreSurgissante, SeulementPourUnePageDuSite) {
    EXPECT_TRUE(popup_allowed(politique(), "https://bramolet.fr/dossiers"));
    EXPECT_TRUE(popup_allowed(politique(), "https://app.bramolet.fr/"));
    EXPECT_FALSE(popup_allowed(politique(), "https://127.0.0.1:8443/"));
    EXPECT_FALSE(popup_allowed(politique(), "https://bramolet.fr.autre.com/"));
    EXPECT_FALSE(popup_allowed(politique(), ""));
}

// A download is saved when a page of the site started it, or when the user
// clicked for it; it opens by itself only when both hold.
TEST(Telechargement, SansPageDuSiteIlFautUnClicEtRienNeSOuvre) {
    struct Cas {
        std::string adresse, referent;
        // The three states matter: with no action seen, a download from the site is still saved
        // but does not open, just as if there had been no click.
        std::optional<bool> clic; // nullopt: no navigation action seen
        bool permis, ouvert;
    };
    const std::vector<Cas> cas = {
        {"blob:https://bramolet.fr/1", "", false, true, false},
        {"blob:https://bramolet.fr/1", "", true, true, true},
        {"blob:https://www.bramolet.fr/1", "", std::nullopt, true, false},
        {"blob:bramolet://localhost/1", "", true, true, true},
        {"blob:https://127.0.0.1:8443/1", "", false, false, false},
        {"blob:https://127.0.0.1:8443/1", "", std::nullopt, false, false},
        {"blob:https://127.0.0.1:8443/1", "", true, true, false},
        {"https://bramolet.fr/f.pdf", "https://bramolet.fr/", false, true, false},
        {"https://bramolet.fr/f.pdf", "https://bramolet.fr/page", true, true, true},
        {"https://bramolet.fr/f.pdf", "https://autre.com/", false, false, false},
        {"https://bramolet.fr/f.pdf", "https://autre.com/", true, true, false},
        // The engine names no page: a frame could have started these.
        {"blob:null/1", "", false, false, false},
        {"blob:null/1", "", true, true, false},
        {"https://bramolet.fr/f.pdf", "", false, false, false},
        {"https://autre.com/f.pdf", "", std::nullopt, false, false},
        {"https://autre.com/f.pdf", "", true, true, false},
        {"data:application/pdf,x", "", false, false, false},
        {"data:application/pdf,x", "", true, true, false},
    };
    for (const auto &c : cas) {
        const Url url = analyser(c.adresse);
        std::optional<NavigationAction> action;
        // The action exists only when the case says whether there was a click; otherwise both
        // checks receive an empty optional.
        if (c.clic) action = NavigationAction{nullptr, c.adresse, *c.clic, c.referent};
        // Worked out once from the address and the referrer, then given to both checks, so saving
        // and opening are decided about the same page.
        const auto initiateur = initiator_of(url, c.referent);
        EXPECT_EQ(download_allowed(politique(), initiateur, action), c.permis) << c.adresse << " " << c.referent;
        EXPECT_EQ(download_clicked_in_site_page(politique(), initiateur, action), c.ouvert)
            << c.adresse << " " << c.referent;
    }
}

} // namespace
