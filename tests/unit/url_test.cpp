// The address parser against what browsers report for the same inputs.

#include "platform/url.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using bramolet::platform::origin_of;
using bramolet::platform::parse_url;
using bramolet::platform::Url;

constexpr std::nullopt_t aucun = std::nullopt;

struct CasComplet {
    std::string entree;
    std::string href;
    std::string schema;
    std::optional<std::string> hote;
    std::optional<std::uint16_t> port;
    std::string chemin;
    std::optional<std::string> requete;
    std::optional<std::string> fragment;
};

std::ostream &operator<<(std::ostream &os, const CasComplet &cas) {
    return os << '"' << cas.entree << '"';
}

class AnalyseAbsolue : public testing::TestWithParam<CasComplet> {};

TEST_P(AnalyseAbsolue, DonneLesComposantsDuNavigateur) {
    const auto &cas = GetParam();
    auto url = parse_url(cas.entree);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href, cas.href);
    EXPECT_EQ(url->scheme, cas.schema);
    EXPECT_EQ(url->host, cas.hote);
    EXPECT_EQ(url->port, cas.port);
    EXPECT_EQ(url->path, cas.chemin);
    EXPECT_EQ(url->query, cas.requete);
    EXPECT_EQ(url->fragment, cas.fragment);
}

const std::vector<CasComplet> cas_hotes = {
    CasComplet{"HTTPS://BRAMOLET.FR/Chemin", "https://bramolet.fr/Chemin", "https", "bramolet.fr", aucun, "/Chemin",
               aucun, aucun},
    CasComplet{"HtTpS://Www.Bramolet.Fr", "https://www.bramolet.fr/", "https", "www.bramolet.fr", aucun, "/", aucun,
               aucun},
    CasComplet{"https://bramolet.fr./", "https://bramolet.fr./", "https", "bramolet.fr.", aucun, "/", aucun, aucun},
    CasComplet{"http://%41%42.com/", "http://ab.com/", "http", "ab.com", aucun, "/", aucun, aucun},
    CasComplet{"http://b%C3%BCcher.de/", "http://xn--bcher-kva.de/", "http", "xn--bcher-kva.de", aucun, "/", aucun,
               aucun},
    CasComplet{"https://BÜCHER.de/", "https://xn--bcher-kva.de/", "https", "xn--bcher-kva.de", aucun, "/", aucun,
               aucun},
    CasComplet{"https://faß.de/", "https://xn--fa-hia.de/", "https", "xn--fa-hia.de", aucun, "/", aucun, aucun},
    CasComplet{"https://09.com/", "https://09.com/", "https", "09.com", aucun, "/", aucun, aucun},
    CasComplet{"https://a_b.bramolet.fr/", "https://a_b.bramolet.fr/", "https", "a_b.bramolet.fr", aucun, "/", aucun,
               aucun}};

const std::vector<CasComplet> cas_ports = {
    CasComplet{"https://bramolet.fr:443/", "https://bramolet.fr/", "https", "bramolet.fr", aucun, "/", aucun, aucun},
    CasComplet{"https://bramolet.fr:8443/x", "https://bramolet.fr:8443/x", "https", "bramolet.fr", 8443, "/x", aucun,
               aucun},
    CasComplet{"http://bramolet.fr:80", "http://bramolet.fr/", "http", "bramolet.fr", aucun, "/", aucun, aucun},
    CasComplet{"http://bramolet.fr:443/", "http://bramolet.fr:443/", "http", "bramolet.fr", 443, "/", aucun, aucun},
    CasComplet{"https://bramolet.fr:00080/", "https://bramolet.fr:80/", "https", "bramolet.fr", 80, "/", aucun, aucun},
    CasComplet{"https://bramolet.fr:0/", "https://bramolet.fr:0/", "https", "bramolet.fr", 0, "/", aucun, aucun},
    CasComplet{"https://bramolet.fr:/", "https://bramolet.fr/", "https", "bramolet.fr", aucun, "/", aucun, aucun},
    CasComplet{"http://x:65535", "http://x:65535/", "http", "x", 65535, "/", aucun, aucun},
    CasComplet{"ws://a:80/", "ws://a/", "ws", "a", aucun, "/", aucun, aucun},
    CasComplet{"wss://a:443/", "wss://a/", "wss", "a", aucun, "/", aucun, aucun},
    CasComplet{"ftp://a:21/", "ftp://a/", "ftp", "a", aucun, "/", aucun, aucun},
    CasComplet{"foo://Hote:99/x", "foo://Hote:99/x", "foo", "Hote", 99, "/x", aucun, aucun}};

const std::vector<CasComplet> cas_ipv4 = {
    CasComplet{"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", aucun, "/", aucun, aucun},
    CasComplet{"http://127.1", "http://127.0.0.1/", "http", "127.0.0.1", aucun, "/", aucun, aucun},
    CasComplet{"http://2130706433/", "http://127.0.0.1/", "http", "127.0.0.1", aucun, "/", aucun, aucun},
    CasComplet{"http://0177.0.0.1/", "http://127.0.0.1/", "http", "127.0.0.1", aucun, "/", aucun, aucun},
    CasComplet{"http://0X7F.0.0.1/", "http://127.0.0.1/", "http", "127.0.0.1", aucun, "/", aucun, aucun},
    CasComplet{"http://192.168.257/", "http://192.168.1.1/", "http", "192.168.1.1", aucun, "/", aucun, aucun},
    CasComplet{"http://4294967295/", "http://255.255.255.255/", "http", "255.255.255.255", aucun, "/", aucun, aucun},
    CasComplet{"http://1.2.3.4./", "http://1.2.3.4/", "http", "1.2.3.4", aucun, "/", aucun, aucun},
    CasComplet{"http://%31%32%37.0.0.1/", "http://127.0.0.1/", "http", "127.0.0.1", aucun, "/", aucun, aucun}};

const std::vector<CasComplet> cas_ipv6 = {
    CasComplet{"http://[::1]/", "http://[::1]/", "http", "[::1]", aucun, "/", aucun, aucun},
    CasComplet{"http://[0:0:0:0:0:0:0:1]", "http://[::1]/", "http", "[::1]", aucun, "/", aucun, aucun},
    CasComplet{"http://[0:0:0:0:0:0:0:0]", "http://[::]/", "http", "[::]", aucun, "/", aucun, aucun},
    CasComplet{"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]/", "http", "[1:0:0:2::3]", aucun, "/", aucun, aucun},
    CasComplet{"http://[1:0:0:2:0:0:3:4]", "http://[1::2:0:0:3:4]/", "http", "[1::2:0:0:3:4]", aucun, "/", aucun,
               aucun},
    CasComplet{"http://[1:2:3:4:5:6:0:8]", "http://[1:2:3:4:5:6:0:8]/", "http", "[1:2:3:4:5:6:0:8]", aucun, "/", aucun,
               aucun},
    CasComplet{"http://[ABCD:0000::0001]", "http://[abcd::1]/", "http", "[abcd::1]", aucun, "/", aucun, aucun},
    CasComplet{"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", "http", "[::ffff:7f00:1]", aucun, "/", aucun,
               aucun},
    CasComplet{"https://[::1]:8443/x", "https://[::1]:8443/x", "https", "[::1]", 8443, "/x", aucun, aucun}};

const std::vector<CasComplet> cas_chemins = {
    CasComplet{"https://x.fr/a b/é", "https://x.fr/a%20b/%C3%A9", "https", "x.fr", aucun, "/a%20b/%C3%A9", aucun,
               aucun},
    CasComplet{"https://x.fr/%41%7e", "https://x.fr/%41%7e", "https", "x.fr", aucun, "/%41%7e", aucun, aucun},
    CasComplet{"https://x.fr/\"<>`{}", "https://x.fr/%22%3C%3E%60%7B%7D", "https", "x.fr", aucun, "/%22%3C%3E%60%7B%7D",
               aucun, aucun},
    CasComplet{"https://x.fr/a/./b/../c", "https://x.fr/a/c", "https", "x.fr", aucun, "/a/c", aucun, aucun},
    CasComplet{"https://x.fr/a/%2e/b/%2E%2e/c", "https://x.fr/a/c", "https", "x.fr", aucun, "/a/c", aucun, aucun},
    CasComplet{"https://x.fr/a/.%2E", "https://x.fr/", "https", "x.fr", aucun, "/", aucun, aucun},
    CasComplet{"https://x.fr/../../a", "https://x.fr/a", "https", "x.fr", aucun, "/a", aucun, aucun},
    CasComplet{"https://x.fr/a/..", "https://x.fr/", "https", "x.fr", aucun, "/", aucun, aucun},
    CasComplet{"https://x.fr/a/.", "https://x.fr/a/", "https", "x.fr", aucun, "/a/", aucun, aucun},
    CasComplet{"https://x.fr/a?b c'd\"#e f`g", "https://x.fr/a?b%20c%27d%22#e%20f%60g", "https", "x.fr", aucun, "/a",
               "b%20c%27d%22", "e%20f%60g"},
    CasComplet{"foo://x/a?b'c", "foo://x/a?b'c", "foo", "x", aucun, "/a", "b'c", aucun},
    CasComplet{"https://x.fr?#", "https://x.fr/?#", "https", "x.fr", aucun, "/", "", ""},
    CasComplet{"https:\\\\x.fr\\a\\b", "https://x.fr/a/b", "https", "x.fr", aucun, "/a/b", aucun, aucun},
    CasComplet{"https:x.fr", "https://x.fr/", "https", "x.fr", aucun, "/", aucun, aucun},
    CasComplet{"https:///x.fr/", "https://x.fr/", "https", "x.fr", aucun, "/", aucun, aucun},
    CasComplet{" \t https://x.fr/a\nb\r \x01", "https://x.fr/ab", "https", "x.fr", aucun, "/ab", aucun, aucun}};

const std::vector<CasComplet> cas_sans_autorite = {
    CasComplet{"data:text/plain,a b", "data:text/plain,a b", "data", aucun, aucun, "text/plain,a b", aucun, aucun},
    CasComplet{"DATA:text/html,<b>x</b>", "data:text/html,<b>x</b>", "data", aucun, aucun, "text/html,<b>x</b>", aucun,
               aucun},
    CasComplet{"blob:https://bramolet.fr/1234", "blob:https://bramolet.fr/1234", "blob", aucun, aucun,
               "https://bramolet.fr/1234", aucun, aucun},
    CasComplet{"about:blank", "about:blank", "about", aucun, aucun, "blank", aucun, aucun},
    CasComplet{"mailto:Jean@Bramolet.fr?subject=x", "mailto:Jean@Bramolet.fr?subject=x", "mailto", aucun, aucun,
               "Jean@Bramolet.fr", "subject=x", aucun},
    CasComplet{"tel:+33 1 23", "tel:+33 1 23", "tel", aucun, aucun, "+33 1 23", aucun, aucun},
    CasComplet{"javascript:alert(1)", "javascript:alert(1)", "javascript", aucun, aucun, "alert(1)", aucun, aucun},
    CasComplet{"foo:/a/..//b", "foo:/.//b", "foo", aucun, aucun, "//b", aucun, aucun},
    CasComplet{"bramolet://localhost/index.html", "bramolet://localhost/index.html", "bramolet", "localhost", aucun,
               "/index.html", aucun, aucun}};

const std::vector<CasComplet> cas_fichiers = {
    CasComplet{"file:///etc/passwd", "file:///etc/passwd", "file", "", aucun, "/etc/passwd", aucun, aucun},
    CasComplet{"file://localhost/x", "file:///x", "file", "", aucun, "/x", aucun, aucun},
    CasComplet{"file://Serveur/partage", "file://serveur/partage", "file", "serveur", aucun, "/partage", aucun, aucun},
    CasComplet{"file:///C|/x", "file:///C:/x", "file", "", aucun, "/C:/x", aucun, aucun},
    CasComplet{"file:///C:/../..", "file:///C:/", "file", "", aucun, "/C:/", aucun, aucun},
    CasComplet{"file:c:\\a\\b", "file:///c:/a/b", "file", "", aucun, "/c:/a/b", aucun, aucun}};

INSTANTIATE_TEST_SUITE_P(Hotes, AnalyseAbsolue, testing::ValuesIn(cas_hotes),
                         bramolet::support::NamedBy<&CasComplet::entree>{});
INSTANTIATE_TEST_SUITE_P(Ports, AnalyseAbsolue, testing::ValuesIn(cas_ports),
                         bramolet::support::NamedBy<&CasComplet::entree>{});
INSTANTIATE_TEST_SUITE_P(Ipv4, AnalyseAbsolue, testing::ValuesIn(cas_ipv4),
                         bramolet::support::NamedBy<&CasComplet::entree>{});
INSTANTIATE_TEST_SUITE_P(Ipv6, AnalyseAbsolue, testing::ValuesIn(cas_ipv6),
                         bramolet::support::NamedBy<&CasComplet::entree>{});
INSTANTIATE_TEST_SUITE_P(CheminsRequetesFragments, AnalyseAbsolue, testing::ValuesIn(cas_chemins),
                         bramolet::support::NamedBy<&CasComplet::entree>{});
INSTANTIATE_TEST_SUITE_P(SansAutorite, AnalyseAbsolue, testing::ValuesIn(cas_sans_autorite),
                         bramolet::support::NamedBy<&CasComplet::entree>{});
INSTANTIATE_TEST_SUITE_P(Fichiers, AnalyseAbsolue, testing::ValuesIn(cas_fichiers),
                         bramolet::support::NamedBy<&CasComplet::entree>{});

TEST(Analyse, InfosUtilisateurEncodees) {
    struct Cas {
        std::string entree, utilisateur, mot_de_passe, href;
    };
    const std::vector<Cas> cas = {
        {"https://jean:secret@x.fr/", "jean", "secret", "https://jean:secret@x.fr/"},
        {"https://jean:mot passe@x.fr/", "jean", "mot%20passe", "https://jean:mot%20passe@x.fr/"},
        {"https://a@b@x.fr/", "a%40b", "", "https://a%40b@x.fr/"},
        {"https://u:p:q@x.fr/", "u", "p%3Aq", "https://u:p%3Aq@x.fr/"},
        {"https://:p@x.fr/", "", "p", "https://:p@x.fr/"},
        {"https://u:@x.fr/", "u", "", "https://u@x.fr/"},
        {"https://@x.fr/", "", "", "https://x.fr/"},
        {"https://bramolet.fr@autre.com/", "bramolet.fr", "", "https://bramolet.fr@autre.com/"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.entree);
        auto url = parse_url(c.entree);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->username, c.utilisateur);
        EXPECT_EQ(url->password, c.mot_de_passe);
        EXPECT_EQ(url->href, c.href);
    }
    EXPECT_EQ(parse_url("https://bramolet.fr@autre.com/")->host, "autre.com");
}

TEST(Analyse, RefuseCeQueLesNavigateursRefusent) {
    const std::vector<std::string> refusees = {
        "",
        "   ",
        "https://",
        "https:///",
        "http://exa mple.com",
        "http://ex%20ample.com/",
        "http://exa%2Fmple.com/",
        "http://%zz.com/",
        "http://<x>.fr/",
        "http://x^y.fr/",
        "http://a|b.fr/",
        "https://[::1",
        "https://[::1]x/",
        "http://[1::2::3]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[::1.2.3]/",
        "http://[::01.2.3.4]/",
        "http://[::1.2.3.256]/",
        "http://[g::1]/",
        "http://[]/",
        "http://x.fr:65536/",
        "http://x.fr:99999999999999999999/",
        "http://x.fr:8a/",
        "https://x.fr:-1/",
        "http://[::1]:65536/",
        "http://1.2.3.256/",
        "http://1.2.3.4.5/",
        "http://256.1.1.1/",
        "http://0x100000000/",
        "http://09/",
        "http://foo.09/",
        "http://foo.0x4/",
        "http://1.2.3.09/",
        "https://xn--zz.com/",
        "https://x@/",
        "http://a:b@/",
        "//x",
        "x.fr",
        "/chemin",
        "?q",
        "1http://x.fr/",
        "://x.fr",
        "foo://x\\y/",
        "foo://a b/",
    };
    for (const auto &texte : refusees)
        EXPECT_FALSE(parse_url(texte).has_value()) << '"' << texte << '"';
}

struct CasRelatif {
    std::string base, entree;
    std::optional<std::string> href;
};

TEST(AnalyseRelative, ResoutContreLaBase) {
    const std::string site = "https://bramolet.fr/a/b/c?q#f";
    const std::vector<CasRelatif> cas = {
        {site, "d", "https://bramolet.fr/a/b/d"},
        {site, "./d", "https://bramolet.fr/a/b/d"},
        {site, "../d", "https://bramolet.fr/a/d"},
        {site, "../../../../d", "https://bramolet.fr/d"},
        {site, "/d", "https://bramolet.fr/d"},
        {site, "\\d", "https://bramolet.fr/d"},
        {site, "//autre.fr/d", "https://autre.fr/d"},
        {site, "?x", "https://bramolet.fr/a/b/c?x"},
        {site, "#g", "https://bramolet.fr/a/b/c?q#g"},
        {site, "", "https://bramolet.fr/a/b/c?q"},
        {site, "https:d", "https://bramolet.fr/a/b/d"},
        {site, "http:d", "http://d/"},
        {site, "http://x.fr", "http://x.fr/"},
        {site, "mailto:a@b.fr", "mailto:a@b.fr"},
        {site, "__quitter", "https://bramolet.fr/a/b/__quitter"},
        {"https://bramolet.fr/", "__quitter", "https://bramolet.fr/__quitter"},
        {"https://bramolet.fr:8443/x", "y", "https://bramolet.fr:8443/y"},
        {"https://u:p@bramolet.fr/x", "y", "https://u:p@bramolet.fr/y"},
        {"foo://h/a/b", "c", "foo://h/a/c"},
        {"foo://h/a/b", "../../../c", "foo://h/c"},
        {"mailto:x@y.fr", "#f", "mailto:x@y.fr#f"},
        {"mailto:x@y.fr", "z", aucun},
        {"about:blank", "/x", aucun},
        {"data:text/plain,x", "y", aucun},
        {"file:///C:/a/b", "/d", "file:///C:/d"},
        {"file:///C:/a/b", "..\\..\\..\\z", "file:///C:/z"},
        {"file:///etc/x", "y", "file:///etc/y"},
        {"bramolet://localhost/index.html", "page.html", "bramolet://localhost/page.html"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.base + " + \"" + c.entree + "\"");
        auto base = parse_url(c.base);
        ASSERT_TRUE(base.has_value());
        auto url = parse_url(c.entree, *base);
        ASSERT_EQ(url.has_value(), c.href.has_value());
        if (url) {
            EXPECT_EQ(url->href, *c.href);
        }
    }
}

TEST(AnalyseRelative, ComposantsDeLAdresseResolue) {
    auto base = parse_url("https://www.bramolet.fr:8443/dossier/page?x=1#haut");
    ASSERT_TRUE(base.has_value());
    auto url = parse_url("../api/y?z#w", *base);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "www.bramolet.fr");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/api/y");
    EXPECT_EQ(url->query, "z");
    EXPECT_EQ(url->fragment, "w");
}

TEST(Origine, CommeLeNavigateur) {
    struct Cas {
        std::string entree, origine;
    };
    const std::vector<Cas> cas = {
        {"https://BRAMOLET.fr:443/x?y#z", "https://bramolet.fr"},
        {"https://bramolet.fr:8443/x", "https://bramolet.fr:8443"},
        {"https://u:p@bramolet.fr/", "https://bramolet.fr"},
        {"http://[::1]:80/", "http://[::1]"},
        {"ws://x:81/", "ws://x:81"},
        {"blob:https://bramolet.fr:8443/u", "https://bramolet.fr:8443"},
        {"blob:data:text/plain,x", "null"},
        {"blob:bramolet://localhost/u", "null"},
        {"data:text/plain,x", "null"},
        {"file:///x", "null"},
        {"bramolet://localhost/index.html", "null"},
        {"about:blank", "null"},
        {"mailto:a@b.fr", "null"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.entree);
        auto url = parse_url(c.entree);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(origin_of(*url), c.origine);
    }
}

// A serialised address parses back to the same address. Hand-picked texts
// must parse (otherwise nothing would be checked); random ones may not.
enum class Attente { Valide, Quelconque };
void verifier_stable(const std::string &texte, Attente attente = Attente::Valide) {
    auto url = parse_url(texte);
    if (attente == Attente::Valide) {
        ASSERT_TRUE(url.has_value()) << '"' << texte << "\" no longer parses";
    }
    if (!url) return;
    auto relu = parse_url(url->href);
    ASSERT_TRUE(relu.has_value()) << '"' << texte << "\" gave \"" << url->href << '"';
    EXPECT_EQ(relu->href, url->href) << '"' << texte << '"';
    EXPECT_EQ(relu->scheme, url->scheme);
    EXPECT_EQ(relu->host, url->host);
    EXPECT_EQ(relu->port, url->port);
    EXPECT_EQ(relu->path, url->path);
    EXPECT_EQ(relu->query, url->query);
    EXPECT_EQ(relu->fragment, url->fragment);
}

TEST(Stabilite, LesAdressesDesTablesSeRelisentALIdentique) {
    for (const auto *table :
         {&cas_hotes, &cas_ports, &cas_ipv4, &cas_ipv6, &cas_chemins, &cas_sans_autorite, &cas_fichiers})
        for (const auto &cas : *table)
            verifier_stable(cas.entree);
    const std::vector<std::string> textes = {"HTTPS://BRAMOLET.FR:443/a/./b/../c?x y#f g",
                                             "foo:/a/..//b",
                                             "data:a ?b",
                                             "data:a #b",
                                             "file:///C|/../x",
                                             "http://[1:0:0:2:0:0:3:4]/",
                                             "https://a@b:c@x.fr/%zz",
                                             "foo://[::1]/x",
                                             "non-special:/.//p",
                                             "https://x.fr/a\\b/..\\c"};
    for (const auto &texte : textes)
        verifier_stable(texte);
}

// Random texts built from the characters that steer the parser: it must
// never crash, and whatever it accepts must read back identically.
TEST(Stabilite, TextesAleatoires) {
    const std::vector<std::string> morceaux = {
        "http", "https", "file", "foo",  "data", "blob", ":",   "/",         "//",   "\\", "?", "#",   "@",
        ":",    "[",     "]",    "::",   ".",    "..",   "%2e", "%",         "%41",  "0x", "1", "255", "09",
        "a",    "B",     "é",    "\xff", " ",    "\t",   "C|",  "localhost", "xn--", "-",  "=", "'"};
    const std::vector<std::string> debuts = {
        "", "http://", "https://", "https:", "file:", "file://", "foo:", "foo://", "ws://"};
    std::mt19937 aleatoire(20241224);
    std::uniform_int_distribution<std::size_t> choix(0, morceaux.size() - 1);
    std::uniform_int_distribution<std::size_t> choix_debut(0, debuts.size() - 1);
    std::uniform_int_distribution<int> longueur(1, 14);
    auto base = parse_url("https://bramolet.fr/a/b?c#d");
    ASSERT_TRUE(base.has_value());
    for (int i = 0; i < 20000; ++i) {
        std::string texte = debuts[choix_debut(aleatoire)];
        for (int k = longueur(aleatoire); k > 0; --k)
            texte += morceaux[choix(aleatoire)];
        verifier_stable(texte, Attente::Quelconque);
        auto relatif = parse_url(texte, *base);
        if (relatif) {
            auto relu = parse_url(relatif->href);
            ASSERT_TRUE(relu.has_value()) << '"' << texte << '"';
            EXPECT_EQ(relu->href, relatif->href) << '"' << texte << '"';
        }
        if (testing::Test::HasFailure()) break;
    }
}

} // namespace
