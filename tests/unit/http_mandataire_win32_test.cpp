// The Windows HTTPS client meeting a proxy that asks for authentication:
// the stand-in of tests/win32/mandataire-hote on port 8446, with the build's
// localhost certificate, started around these tests by
// tests/win32/mandataire.sh. It answers 407 from the end of the TLS
// connection, where wine lets a proxy's demand reach the client (its
// source says why); its journal tells what each request carried.
//
// Wine's WinHTTP holds no logon of its own to give: the request sent again
// after the client asked for the user's logon carries no
// Proxy-Authorization there, where Windows puts the logon's token
// (docs/windows-check.md).

#include "configuration_generee.hpp"
#include "platform/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace bramolet::platform::http {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;

const std::string mandataire = "https://localhost:8446";

struct Reception {
    Result<Response> reponse = fail("not run");
    std::vector<long> statuts_remis; // each status handed to on_response
    std::string corps;
};

Reception recevoir(Client &client, const std::string &url) {
    Reception r;
    const Handlers rappels{.on_response = [&r](const Response &reponse) -> Result<void> {
                               r.statuts_remis.push_back(reponse.status);
                               return {};
                           },
                           .on_chunk = [&r](std::string_view morceau) -> Result<void> {
                               r.corps += morceau;
                               return {};
                           }};
    r.reponse = client.get({url, "application/json", "bramolet-updater/1.3.1"}, rappels);
    return r;
}

std::shared_ptr<Client> client() {
    return system_client(std::string(configuration::certificat_de_test));
}

// What the stand-in received for one trial, in order.
std::vector<nlohmann::json> requetes(const std::string &essai) {
    const auto r = recevoir(*client(), mandataire + "/__journal");
    EXPECT_TRUE(r.reponse) << r.reponse.error().text;
    std::vector<nlohmann::json> retenues;
    for (const auto &requete : nlohmann::json::parse(r.corps, nullptr, false))
        if (requete.value("essai", "") == essai) retenues.push_back(requete);
    return retenues;
}

TEST(ClientHttpProxy, LaSessionEstDonneeUneFoisPuisLaReponseArrive) {
    const auto r = recevoir(*client(), mandataire + "/mandataire/seconde?essai=seconde");
    ASSERT_TRUE(r.reponse) << r.reponse.error().text;
    EXPECT_EQ(r.reponse->status, 200);
    EXPECT_EQ(r.corps, "bienvenue");
    EXPECT_EQ(r.statuts_remis, std::vector<long>{200}) << "the proxy's 407 is not the answer";
    const auto recues = requetes("seconde");
    ASSERT_EQ(recues.size(), 2u);
    EXPECT_EQ(recues[0]["autorisation"], "");
    // The logon's token on Windows, nothing under wine; never a password.
    EXPECT_THAT(recues[1]["autorisation"].get<std::string>(), AnyOf(Eq(""), Eq("Negotiate"), Eq("NTLM")));
}

TEST(ClientHttpProxy, UnRefusRepeteEchoueUneFoisSansBoucler) {
    const auto r = recevoir(*client(), mandataire + "/mandataire/toujours?essai=toujours");
    ASSERT_FALSE(r.reponse);
    EXPECT_EQ(r.reponse.error().text,
              "the proxy refused the user's logon credentials (407 Proxy Authentication Required)");
    EXPECT_TRUE(r.statuts_remis.empty());
    EXPECT_TRUE(r.corps.empty());
    EXPECT_EQ(requetes("toujours").size(), 2u) << "asked, answered once, then given up";
}

TEST(ClientHttpProxy, UnMotDePasseNEstJamaisDonne) {
    const auto r = recevoir(*client(), mandataire + "/mandataire/mot-de-passe?essai=basique");
    ASSERT_FALSE(r.reponse);
    EXPECT_EQ(r.reponse.error().text, "the proxy asks for a password (407 Proxy Authentication Required): a proxy "
                                      "is only given the user's logon, by Negotiate or NTLM");
    EXPECT_TRUE(r.statuts_remis.empty());
    const auto recues = requetes("basique");
    ASSERT_EQ(recues.size(), 1u) << "not sent again";
    EXPECT_EQ(recues[0]["autorisation"], "");
}

} // namespace
} // namespace bramolet::platform::http
