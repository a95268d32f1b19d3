// The system's HTTPS client (WinHTTP on Windows, libsoup on Linux) against
// the demo site on loopback: on port 8443 with the build's localhost
// certificate, on 8444 with another one, also for localhost, whose health
// probe never answers, and on 8445 with an expired one. The sites
// are started around these tests: by the fixture of tests/win32/site-demo.sh
// on Windows, by the binary itself on Linux (tests/e2e/sites_client_http.cpp).

#include "configuration_generee.hpp"
#include "platform/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bramolet::platform::http {
namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::Le;

const std::string site = "https://localhost:8443";
const std::string autre_site = "https://localhost:8444";

// One request: the answer, and the body as it came, piece by piece.
struct Reception {
    Result<Response> entete = fail("not run");
    bool entete_remise = false;
    std::vector<std::size_t> morceaux;
    std::string corps;
};

Reception recevoir(Client &client, const std::string &url, std::chrono::seconds silence = 60s) {
    Reception r;
    Handlers rappels{.on_response = [&r](const Response &) -> Result<void> {
                         r.entete_remise = true;
                         return {};
                     },
                     .on_chunk = [&r](std::string_view morceau) -> Result<void> {
                         r.morceaux.push_back(morceau.size());
                         r.corps += morceau;
                         return {};
                     }};
    r.entete = client.get({url, "application/octet-stream", "bramolet-updater/1.3.1", silence}, rappels);
    return r;
}

// A certificate file named by the test's environment ("" when it names none).
std::string certificat(const char *variable) {
    const char *chemin = std::getenv(variable);
    if (!chemin) return {};
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

std::string autre_certificat() {
    return certificat("BRAMOLET_AUTRE_CERTIFICAT");
}

// An address as the value of a query parameter.
std::string encoder(const std::string &texte) {
    static const char *hex = "0123456789ABCDEF";
    std::string encode;
    for (const unsigned char c : texte) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            encode += static_cast<char>(c);
        else
            encode += {'%', hex[c >> 4], hex[c & 15]};
    }
    return encode;
}

// What a site received, read with a client that trusts it.
nlohmann::json requetes(Client &client, const std::string &origine) {
    const auto r = recevoir(client, origine + "/__demo/requetes");
    EXPECT_TRUE(r.entete) << r.entete.error().text;
    return nlohmann::json::parse(r.corps, nullptr, false);
}

std::vector<std::string> chemins(const nlohmann::json &journal) {
    std::vector<std::string> c;
    for (const auto &r : journal)
        if (r.contains("chemin")) c.push_back(r["chemin"].get<std::string>());
    return c;
}

TEST(ClientHttp, LeCertificatDeLaConstructionSeulEtPourLocalhostSeulement) {
    auto client = system_client(std::string(configuration::certificat_de_test));
    const auto bon = recevoir(*client, site + "/test/globals?essai=bon");
    ASSERT_TRUE(bon.entete) << bon.entete.error().text;
    EXPECT_EQ(bon.entete->status, 200);
    EXPECT_EQ(bon.entete->reason, "OK");
    EXPECT_THAT(bon.corps, HasSubstr("<html"));
    ASSERT_TRUE(bon.entete->content_length);
    EXPECT_EQ(*bon.entete->content_length, std::to_string(bon.corps.size()));
    const auto journal = requetes(*client, site);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back()["user_agent"], "bramolet-updater/1.3.1");

    // Another certificate for the same name, the same server under another
    // name, and the build's certificate without the pin: all refused, and
    // nothing of their answers reaches the caller.
    for (const auto &[client_essai, url] : std::vector<std::pair<std::shared_ptr<Client>, std::string>>{
             {client, autre_site + "/secret?essai=autre"},
             {client, "https://127.0.0.1:8443/secret?essai=ip"},
             {system_client(), site + "/secret?essai=sans"}}) {
        const auto refuse = recevoir(*client_essai, url);
        EXPECT_FALSE(refuse.entete) << url;
        EXPECT_FALSE(refuse.entete_remise) << url;
        EXPECT_TRUE(refuse.morceaux.empty()) << url;
    }
    // The two whose handshake fails send no request at all.
    EXPECT_THAT(chemins(requetes(*client, site)), Each(::testing::Ne("/secret")));
    // A client pinned to the other site's certificate is served by it.
    const auto pem = autre_certificat();
    ASSERT_FALSE(pem.empty());
    EXPECT_TRUE(recevoir(*system_client(pem), autre_site + "/test/globals").entete);
}

TEST(ClientHttp, HttpsSeulementEtLesRedirectionsVersHttpsSeulement) {
    auto client = system_client(std::string(configuration::certificat_de_test));
    const auto clair = recevoir(*client, "http://localhost:8080/en-clair");
    ASSERT_FALSE(clair.entete);
    EXPECT_THAT(clair.entete.error().text, HasSubstr("only https"));
    const auto redirige = recevoir(*client, site + "/test/redirection?vers=http://localhost:8080/en-clair");
    ASSERT_FALSE(redirige.entete);
    EXPECT_THAT(redirige.entete.error().text, HasSubstr("only https"));
    for (const auto &r : requetes(*client, site)) {
        EXPECT_NE(r["port"], 8080) << "nothing may go out in clear";
        EXPECT_NE(r["chemin"], "/en-clair");
    }
    // To https, absolute or relative, a redirect is followed.
    const auto absolue = recevoir(*client, site + "/test/redirection?vers=https://localhost:8443/test/globals");
    ASSERT_TRUE(absolue.entete) << absolue.entete.error().text;
    EXPECT_EQ(absolue.entete->status, 200);
    const auto relative = recevoir(*client, site + "/test/redirection?vers=/test/quitter");
    ASSERT_TRUE(relative.entete) << relative.entete.error().text;
    EXPECT_EQ(relative.entete->status, 200);
    EXPECT_EQ(chemins(requetes(*client, site)).back(), "/test/quitter");
}

TEST(ClientHttp, CinqRedirectionsAuPlus) {
    auto client = system_client(std::string(configuration::certificat_de_test));
    // `n` redirects in a row, each to the address of the next.
    const auto chaine = [](int n) {
        std::string url = site + "/test/globals?essai=" + std::to_string(n);
        for (int i = 0; i < n; ++i)
            url = site + "/test/redirection?vers=" + encoder(url);
        return url;
    };
    const auto cinq = recevoir(*client, chaine(5));
    ASSERT_TRUE(cinq.entete) << cinq.entete.error().text;
    EXPECT_EQ(cinq.entete->status, 200);
    EXPECT_THAT(cinq.corps, HasSubstr("<html"));
    const auto six = recevoir(*client, chaine(6));
    ASSERT_FALSE(six.entete);
    EXPECT_THAT(six.entete.error().text, HasSubstr("redirect"));
    EXPECT_FALSE(six.entete_remise);
    EXPECT_EQ(chemins(requetes(*client, site)).back(), "/test/redirection") << "the sixth hop's target is not asked";
}

// The build's certificate is trusted for localhost as it is: a pinned
// certificate whose dates have passed is refused like any other expired one.
TEST(ClientHttp, UnCertificatEpingleEchuEstRefuse) {
    const auto pem = certificat("BRAMOLET_CERTIFICAT_ECHU");
    if (pem.empty()) GTEST_SKIP() << "no site with an expired certificate around these tests";
    const auto echu = recevoir(*system_client(pem), "https://localhost:8445/test/globals");
    ASSERT_FALSE(echu.entete);
    EXPECT_THAT(echu.entete.error().text, HasSubstr("certificate"));
    EXPECT_FALSE(echu.entete_remise);
    EXPECT_TRUE(echu.morceaux.empty());
}

TEST(ClientHttp, UnStatutDErreurEstUneReponse) {
    auto client = system_client(std::string(configuration::certificat_de_test));
    const auto absent = recevoir(*client, site + "/telechargements/windows/introuvable");
    ASSERT_TRUE(absent.entete) << absent.entete.error().text;
    EXPECT_EQ(absent.entete->status, 404);
    EXPECT_EQ(absent.entete->reason, "Not Found");
}

TEST(ClientHttp, LeCorpsArriveParMorceauxEtUneCoupureEstUnEchec) {
    auto client = system_client(std::string(configuration::certificat_de_test));
    // 64 KiB of the 1 MiB announced, then the connection closes.
    const auto coupe = recevoir(*client, site + "/coupe/a.bin");
    ASSERT_FALSE(coupe.entete);
    ASSERT_FALSE(coupe.morceaux.empty());
    EXPECT_THAT(coupe.morceaux, Each(Gt(0u)));
    EXPECT_THAT(coupe.morceaux, Each(Le(64u * 1024)));
    EXPECT_EQ(coupe.corps, std::string(64 * 1024, 'x'));

    // A callback's error stops the transfer with that error.
    int appels = 0;
    Handlers refus{.on_response = [](const Response &e) -> Result<void> {
                       EXPECT_EQ(e.content_length, std::to_string(1 << 20));
                       return {};
                   },
                   .on_chunk = [&appels](std::string_view) -> Result<void> {
                       ++appels;
                       return fail("assez");
                   }};
    const auto arrete = client->get({site + "/coupe/b.bin", "application/octet-stream", "essai", 60s}, refus);
    ASSERT_FALSE(arrete);
    EXPECT_EQ(arrete.error().text, "assez");
    EXPECT_EQ(appels, 1);
}

TEST(ClientHttp, UnSilenceAuDelaDeLaLimiteEchoue) {
    // The site holds its answer 30 s and then gives it: only the client's
    // own limit ends the request with this text.
    auto client = system_client(autre_certificat());
    const auto muet = recevoir(*client, autre_site + "/api/sante", 2s);
    ASSERT_FALSE(muet.entete);
    EXPECT_EQ(muet.entete.error().text, "the download stalled: no data arrived for 2 seconds");
}

} // namespace
} // namespace bramolet::platform::http
