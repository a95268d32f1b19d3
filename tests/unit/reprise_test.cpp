// What the window shows when the site's page cannot be: the start page,
// told where to return, instead of the engine's error page or a dead page.

#include "shell/reprise.hpp"

#include "fake_window.hpp"

#include "navigation/origine.hpp"
#include "platform/facts.hpp"

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::shell;

namespace {

// Cases append paths straight to this, so it has to end with a slash, and the autre_schema case
// cuts its first five characters to swap the scheme.
const std::string site(navigation::origine_site);

// Built with the platform's own helpers, so the expected address follows the local origin's form
// on each platform. An empty query adds no question mark.
std::string accueil(const std::string &requete = "") {
    return platform::local_asset_url(platform::local_asset_origin(navigation::schema_local), "/index.html") +
           (requete.empty() ? "" : "?" + requete);
}

// The characters of the addresses below that a query value escapes.
std::string code(const std::string &adresse) {
    // Written apart from the code under test, so that an escaping mistake there is not repeated in
    // the expected value. For example, "12?vue=a&b=c#x" becomes "12%3Fvue%3Da%26b%3Dc%23x"; a bare
    // & or # would end the value early.
    std::string sortie;
    for (const char c : adresse) {
        switch (c) {
        case ':':
            sortie += "%3A";
            break;
        case '/':
            sortie += "%2F";
            break;
        case '?':
            sortie += "%3F";
            break;
        case '=':
            sortie += "%3D";
            break;
        case '&':
            sortie += "%26";
            break;
        case '#':
            sortie += "%23";
            break;
        // Everything else passes through as is, the percent sign and spaces included, so a new
        // case holding such characters needs its own branch here.
        default:
            sortie += c;
        }
    }
    return sortie;
}

// The text must parse, as the result is unwrapped at once; cases without an address use nullopt
// instead.
platform::Url url(const std::string &texte) {
    return platform::parse_url(texte).value();
}

struct CasAttente {
    const char *nom;
    std::optional<std::string> retour;
    bool panne;
    std::string attendue;
};

class AdresseAttente : public testing::TestWithParam<CasAttente> {};

// An address of another origin or scheme is dropped and gives the plain start page, while panne is
// kept even with no address to return to.
TEST_P(AdresseAttente, NamesTheSitesAddressToReturnTo) {
    const auto &c = GetParam();
    EXPECT_EQ(adresse_attente(c.retour ? std::optional(url(*c.retour)) : std::nullopt, c.panne), c.attendue);
}

// The whole address travels in one query value, whatever it holds.
INSTANTIATE_TEST_SUITE_P(
    Cas, AdresseAttente,
    testing::Values(CasAttente{"sans_retour", std::nullopt, false, accueil()},
                    CasAttente{"page_du_site", site + "dossiers/12?vue=a&b=c#x", false,
                               accueil("retour=" + code(site + "dossiers/12?vue=a&b=c#x"))},
                    CasAttente{"autre_origine", std::string("https://ailleurs.example/"), false, accueil()},
                    CasAttente{"autre_schema", "http" + site.substr(5), false, accueil()},
                    CasAttente{"panne", site + "a", true, accueil("retour=" + code(site + "a") + "&panne=1")},
                    CasAttente{"panne_sans_retour", std::nullopt, true, accueil("panne=1")}),
    [](const auto &info) { return std::string(info.param.nom); });

// True means the failure was taken over, with the start page as the one load made.
TEST(EchecChargement, ASitesPageWaitsOnTheStartPage) {
    support::FakeWebView vue;
    EXPECT_TRUE(sur_echec_chargement(vue, url(site + "dossiers")));
    EXPECT_EQ(vue.loads, std::vector<std::string>{accueil("retour=" + code(site + "dossiers"))});
}

TEST(EchecChargement, AnotherAddressKeepsTheEnginesPage) {
    support::FakeWebView vue;
    EXPECT_FALSE(sur_echec_chargement(vue, url("https://ailleurs.example/")));
    EXPECT_TRUE(vue.loads.empty());
}

// The current time given to sur_arret_page, in milliseconds. It must stay above
// delai_entre_rechargements_ms, because the cases subtract that delay in unsigned arithmetic.
constexpr std::uint64_t t0 = 1'000'000;

// Crashes one after another: each reloads the page, unless the last reload
// was less than the delay ago; then the start page says the page stopped.
struct CasArret {
    const char *nom;
    std::optional<std::string> montree;
    std::uint64_t dernier; // the last reload after a crash; 0 for none
    std::string chargee;
    // Becomes t0 when the page is reloaded, and keeps its earlier value when the start page is
    // shown instead.
    std::uint64_t dernier_apres;
};

class ArretPage : public testing::TestWithParam<CasArret> {};

TEST_P(ArretPage, ReloadsOnceThenSaysSo) {
    const auto &c = GetParam();
    support::FakeWebView vue;
    // The function reads the last reload from this and writes the new one back, so each case
    // starts from its own value.
    std::atomic<std::uint64_t> dernier{c.dernier};
    sur_arret_page(vue, c.montree ? std::optional(url(*c.montree)) : std::nullopt, dernier, t0);
    EXPECT_EQ(vue.loads, std::vector<std::string>{c.chargee});
    EXPECT_EQ(dernier.load(), c.dernier_apres);
}

// A gap of exactly the delay still reloads; one millisecond less shows the start page and leaves
// the stamp alone. The start page is itself reloaded with its query intact, not wrapped in a
// second retour. With nothing shown, or a foreign page, there is no address to return to, so only
// panne=1 is sent and the stamp stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cas, ArretPage,
    testing::Values(CasArret{"premier_arret", site + "dossiers/12", 0, site + "dossiers/12", t0},
                    CasArret{"arret_apres_le_delai", site + "a", t0 - delai_entre_rechargements_ms, site + "a", t0},
                    CasArret{"second_arret_dans_le_delai", site + "a", t0 - delai_entre_rechargements_ms + 1,
                             accueil("retour=" + code(site + "a") + "&panne=1"), t0 - delai_entre_rechargements_ms + 1},
                    CasArret{"page_d_accueil", accueil("retour=x"), 0, accueil("retour=x"), t0},
                    CasArret{"rien_de_montre", std::nullopt, 0, accueil("panne=1"), 0},
                    CasArret{"page_etrangere", std::string("https://ailleurs.example/"), 0, accueil("panne=1"), 0}),
    [](const auto &info) { return std::string(info.param.nom); });

} // namespace
