// Which addresses stay in the window, which go to the default browser, and the
// page's commands through reserved paths.

#include "navigation/navigation.hpp"
#include "navigation/origine.hpp"
#include "platform/initiator.hpp"

#include "case_name.hpp"
#include "navigation_cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace bramolet;
using navigation::Politique;
using platform::NewWindowAnswer;
using platform::Url;

using support::site_essai;
// A shell that serves its pages as http(s) under a reserved host.
constexpr Politique site_essai_hote_local{"bramolet", "bramolet.localhost", "bramolet.fr", ".bramolet.fr"};

// Keeps the addresses in order instead of opening them, so a test can check both what was handed
// over and that nothing was.
class OuvreurEnregistreur : public platform::Opener {
public:
    void open(const std::string &adresse) override { ouvertes.push_back(adresse); }
    std::vector<std::string> ouvertes;
};

Url analyser(const std::string &texte) {
    auto url = platform::parse_url(texte);
    // A check that does not stop the test: a malformed row is reported with its text, and the
    // empty address returned lets the rest of the table run.
    EXPECT_TRUE(url.has_value()) << texte;
    return url.value_or(Url{});
}

struct CasAutorisation {
    std::string adresse;
    bool autorisee;
};

TEST(AdresseAutorisee, SelonLeSchemaEtLHote) {
    const std::vector<CasAutorisation> cas = {
        {"https://bramolet.fr/", true},
        {"https://bramolet.fr:8443/x", true},
        {"https://BRAMOLET.FR/Page", true},
        {"https://u:p@bramolet.fr/?q#f", true},
        {"https://www.bramolet.fr/", true},
        {"https://a.b.bramolet.fr/", true},
        {"https://bramolet.fr./", false},
        {"https://www.bramolet.fr./", false},
        {"https://xbramolet.fr/", false},
        {"https://www-bramolet.fr/", false},
        {"https://bramolet.fr.autre.com/", false},
        {"https://bramolet.fr@autre.com/", false},
        {"https://autre.com/bramolet.fr", false},
        {"https://autre.com/?h=.bramolet.fr", false},
        {"https://bramolet.com/", false},
        {"https://fr/", false},
        {"http://bramolet.fr/", false},
        {"http://www.bramolet.fr/", false},
        {"https://127.0.0.1/", false},
        {"https://2130706433/", false},
        {"https://[::1]/", false},
        {"https://localhost/", false},
        {"file:///bramolet.fr", false},
        {"file://bramolet.fr/x", false},
        {"ws://bramolet.fr/", false},
        {"wss://bramolet.fr/", false},
        {"ftp://bramolet.fr/", false},
        {"about:blank", true},
        {"about:blank#haut", true},
        {"about:srcdoc", false},
        {"about:config", false},
        {"blob:https://bramolet.fr/1234", true},
        {"blob:https://www.bramolet.fr:8443/1234", true},
        {"blob:bramolet://localhost/1234", true},
        {"blob:https://autre.com/1234", false},
        {"blob:https://127.0.0.1:8443/1234", false},
        {"blob:http://bramolet.fr/1234", false},
        {"blob:https://xbramolet.fr/1234", false},
        {"blob:https://bramolet.fr@autre.com/1234", false},
        {"blob:https://bramolet.fr./1234", false},
        {"blob:null/1234", false},
        {"blob:data:text/html,x", false},
        {"blob:blob:https://bramolet.fr/1234", false},
        {"data:text/html,<p>x</p>", true},
        {"bramolet://localhost/index.html", true},
        {"BRAMOLET://localhost/", true},
        {"bramolet-x://localhost/", false},
        {"mailto:jean@bramolet.fr", false},
        {"tel:+33123456789", false},
        {"javascript:alert(1)", false},
        {"http://bramolet.localhost/index.html", false},
    };
    // The address goes with each check, since one loop covers the whole table and the values alone
    // would only say true or false.
    for (const auto &c : cas)
        EXPECT_EQ(navigation::adresse_autorisee(analyser(c.adresse), site_essai), c.autorisee) << c.adresse;
}

TEST(AdresseAutorisee, HoteLocalSurToutSchemaQuandLeShellEnAUn) {
    // The local host is matched exactly, whatever the scheme or port: a subdomain or a final dot
    // is refused, and a blob address follows its inner host. The rules for the public site stay as
    // they were, so plain http to `bramolet.fr` is still refused.
    const std::vector<CasAutorisation> cas = {
        {"http://bramolet.localhost/index.html", true},
        {"https://bramolet.localhost/", true},
        {"ws://bramolet.localhost/", true},
        {"http://bramolet.localhost:8080/x", true},
        {"blob:http://bramolet.localhost/1234", true},
        {"blob:http://x.bramolet.localhost/1234", false},
        {"http://x.bramolet.localhost/", false},
        {"http://bramolet.localhost./", false},
        {"file:///x", false},
        {"https://bramolet.fr/", true},
        {"http://bramolet.fr/", false},
    };
    for (const auto &c : cas)
        EXPECT_EQ(navigation::adresse_autorisee(analyser(c.adresse), site_essai_hote_local), c.autorisee) << c.adresse;
}

TEST(AdresseAutorisee, ConstantesDuProgramme) {
    // The leading dot is what keeps `xbramolet.fr` from passing as a subdomain.
    EXPECT_EQ(navigation::suffixe_site, "." + std::string(navigation::hote_site));
    EXPECT_EQ(navigation::schema_local, "bramolet");

    auto site = analyser(std::string(navigation::origine_site));
    // The constant must already be in the parser's normal form, final slash included, so that
    // comparing it with a parsed address as text works.
    EXPECT_EQ(site.href, navigation::origine_site);
    EXPECT_EQ(site.scheme, "https");
    EXPECT_EQ(site.host, std::string(navigation::hote_site));
    EXPECT_EQ(site.path, "/");
    // Called without a policy, the function applies the program's own, so the lines below repeat
    // the main rules on the real constants rather than on the test site.
    EXPECT_TRUE(navigation::adresse_autorisee(site));
    EXPECT_TRUE(navigation::adresse_autorisee(analyser("https://www." + std::string(navigation::hote_site) + "/")));
    EXPECT_TRUE(navigation::adresse_autorisee(analyser("bramolet://localhost/index.html")));
    EXPECT_FALSE(navigation::adresse_autorisee(analyser("http://" + std::string(navigation::hote_site) + "/")));
    EXPECT_FALSE(navigation::adresse_autorisee(analyser("https://" + std::string(navigation::hote_site) + "./")));
    EXPECT_FALSE(navigation::adresse_autorisee(analyser("https://x" + std::string(navigation::hote_site) + "/")));
}

TEST(OuvrirExterne, SeulementHttpHttpsEtMailto) {
    struct Cas {
        std::string adresse;
        std::optional<std::string> ouverte;
    };
    const std::vector<Cas> cas = {
        {"https://Autre.com/a?b=c#d", "https://autre.com/a?b=c#d"},
        {"http://bramolet.fr/x", "http://bramolet.fr/x"},
        {"mailto:jean@bramolet.fr?subject=Bonjour", "mailto:jean@bramolet.fr?subject=Bonjour"},
        {"tel:+33123456789", std::nullopt},
        {"ftp://autre.com/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ws://autre.com/", std::nullopt},
        {"wss://autre.com/", std::nullopt},
        {"about:blank", std::nullopt},
        {"blob:https://autre.com/1", std::nullopt},
        {"data:text/plain,x", std::nullopt},
        {"bramolet://localhost/index.html", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"zoommtg://autre.com/join", std::nullopt},
    };
    for (const auto &c : cas) {
        // A fresh recorder for each row keeps an address opened by one from counting for the next.
        OuvreurEnregistreur ouvreur;
        navigation::ouvrir_externe(analyser(c.adresse), ouvreur);
        if (c.ouverte)
            EXPECT_EQ(ouvreur.ouvertes, std::vector<std::string>{*c.ouverte}) << c.adresse;
        else
            EXPECT_TRUE(ouvreur.ouvertes.empty()) << c.adresse;
    }
}

// ------------------------------------------------------------ sur_navigation

using support::cas_navigation;
using support::CasNavigation;
using support::Effet;

// Everything a navigation can touch, recorded: exit codes, the update flag and the addresses
// opened. `actions` comes last because it is built from the members above it.
struct Banc {
    OuvreurEnregistreur ouvreur;
    std::atomic<bool> drapeau{false};
    std::vector<int> codes_sortie;
    // Quitting only notes the exit code here, so the test process survives and can check it.
    navigation::Actions actions{[this](int code) { codes_sortie.push_back(code); }, ouvreur, drapeau, site_essai};
};

class SurNavigation : public testing::TestWithParam<CasNavigation> {};

// Each row names one expected effect, and all four outcomes are checked every time. An address
// that should quit must therefore also open nothing and leave the flag down.
TEST_P(SurNavigation, DecideEtAgit) {
    const auto &cas = GetParam();
    Banc banc;
    const Url adresse = analyser(cas.adresse);
    const bool laisse_passer = navigation::sur_navigation(adresse, banc.actions);

    // True lets the engine load the address. For any other effect the load is cancelled, and what
    // happens instead is seen in the recorders.
    EXPECT_EQ(laisse_passer, cas.effet == Effet::Charge);
    // Comparing the whole list also catches a second exit request for a single navigation.
    EXPECT_EQ(banc.codes_sortie, cas.effet == Effet::Quitte ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(banc.drapeau.load(), cas.effet == Effet::ConfirmeMiseAJour);
    EXPECT_EQ(banc.ouvreur.ouvertes,
              cas.effet == Effet::Ouvre ? std::vector<std::string>{adresse.href} : std::vector<std::string>{});
}

// The table feeds both parameterised tests of this class, the one above and the engine policy one
// further down, so a row added to it is checked against both.
INSTANTIATE_TEST_SUITE_P(Adresses, SurNavigation, testing::ValuesIn(cas_navigation),
                         support::NamedBy<&CasNavigation::adresse>{});

TEST(SurNavigationDrapeau, ResteLeveJusquAuProchainEffacement) {
    Banc banc;
    // The reserved path raises the flag without loading anything, so the page stays where it is.
    EXPECT_FALSE(navigation::sur_navigation(analyser("https://bramolet.fr/__mise_a_jour"), banc.actions));
    // An ordinary navigation does not lower the flag. Whoever waits for a confirmation must clear
    // it before asking, or an old one would count.
    EXPECT_TRUE(navigation::sur_navigation(analyser("https://bramolet.fr/"), banc.actions));
    EXPECT_TRUE(banc.drapeau.load());
    banc.drapeau.store(false);
    EXPECT_FALSE(navigation::sur_navigation(analyser("https://bramolet.fr/__mise_a_jour"), banc.actions));
    EXPECT_TRUE(banc.drapeau.load());
}

// -------------------------------------------------------- sur_nouvelle_fenetre

struct CasFenetre {
    std::string adresse;
    // The answer and the opening are separate: a refused window may still send its address to the
    // default browser, or drop it.
    NewWindowAnswer reponse;
    bool ouverte;
};

TEST(SurNouvelleFenetre, SeulementApiDuSiteDansUneFenetre) {
    // A window is allowed only for an address the site may load whose path starts with `/api/`,
    // final slash and lower case included: `/api`, `/apix` and `/API/x` do not qualify. Any other
    // address is refused and passed on by scheme, so http, https and mailto reach the default
    // application while the rest are dropped. A blob address gets no window even when the address
    // inside it has such a path.
    const std::vector<CasFenetre> cas = {
        {"https://bramolet.fr/api/x", NewWindowAnswer::Allow, false},
        {"https://bramolet.fr/api/", NewWindowAnswer::Allow, false},
        {"https://bramolet.fr:8443/api/export?format=pdf", NewWindowAnswer::Allow, false},
        {"https://www.bramolet.fr/api/x", NewWindowAnswer::Allow, false},
        {"bramolet://localhost/api/x", NewWindowAnswer::Allow, false},
        {"https://bramolet.fr/api", NewWindowAnswer::Deny, true},
        {"https://bramolet.fr/apix", NewWindowAnswer::Deny, true},
        {"https://bramolet.fr/API/x", NewWindowAnswer::Deny, true},
        {"https://bramolet.fr/", NewWindowAnswer::Deny, true},
        {"https://bramolet.fr/x/api/y", NewWindowAnswer::Deny, true},
        {"http://bramolet.fr/api/x", NewWindowAnswer::Deny, true},
        {"https://autre.com/api/x", NewWindowAnswer::Deny, true},
        {"mailto:jean@bramolet.fr", NewWindowAnswer::Deny, true},
        {"about:blank", NewWindowAnswer::Deny, false},
        {"blob:https://bramolet.fr/api/x", NewWindowAnswer::Deny, false},
        {"data:text/html,x", NewWindowAnswer::Deny, false},
        {"tel:+33123456789", NewWindowAnswer::Deny, false},
        {"bramolet://localhost/index.html", NewWindowAnswer::Deny, false},
    };
    for (const auto &c : cas) {
        OuvreurEnregistreur ouvreur;
        const Url adresse = analyser(c.adresse);
        EXPECT_EQ(navigation::sur_nouvelle_fenetre(adresse, {}, ouvreur, site_essai), c.reponse) << c.adresse;
        // An allowed address must not be opened outside as well, or the user would get it twice.
        EXPECT_EQ(ouvreur.ouvertes, c.ouverte ? std::vector<std::string>{adresse.href} : std::vector<std::string>{})
            << c.adresse;
    }
}

// ---------------------------------------------------- politique_haut_niveau

// What the engine shows without asking is exactly what sur_navigation lets
// load, and its reserved paths exactly the page's commands: the two never
// disagree on any address of the table.
TEST_P(SurNavigation, LaPolitiqueDuMoteurDitLaMemeChose) {
    const auto &cas = GetParam();
    const auto politique = navigation::politique_haut_niveau(site_essai);
    const Url adresse = analyser(cas.adresse);
    // A reserved path counts as a command only on an allowed origin; the same path on another host
    // is an ordinary foreign address.
    const bool commande = std::ranges::find(politique.reserved_paths, adresse.path) != politique.reserved_paths.end() &&
                          platform::origin_allowed(politique, adresse);
    // The policy lists reserved paths apart from allowed origins, so what loads is the allowed
    // addresses minus the commands.
    EXPECT_EQ(platform::origin_allowed(politique, adresse) && !commande, cas.effet == Effet::Charge);
    // Both commands look the same to the engine's policy; telling quit from update is left to
    // `sur_navigation`.
    EXPECT_EQ(commande, cas.effet == Effet::Quitte || cas.effet == Effet::ConfirmeMiseAJour);
}

TEST(PolitiqueHautNiveau, UnHoteLocalDuShellVautPourTousLesSchemas) {
    EXPECT_EQ(navigation::politique_haut_niveau(site_essai_hote_local).hosts_any_scheme,
              std::vector<std::string>{"bramolet.localhost"});
    // With no local host in the policy the list must be empty, not hold an empty name.
    EXPECT_TRUE(navigation::politique_haut_niveau(site_essai).hosts_any_scheme.empty());
}

} // namespace
