// The start page against the demo site, in the real engine: it opens the site
// when the site answers, says why it waits otherwise, and tries again.

#include "moteur.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

using namespace bramolet::essais;
using nlohmann::json;

namespace {

constexpr const char *accueil = "bramolet://localhost/index.html";
constexpr const char *site = "https://localhost:8443/";

json etat(Moteur &m) {
    return m.eval("return {titre: document.getElementById('titre-attente').textContent, "
                  "texte: document.getElementById('texte-attente').textContent, "
                  "attente: document.body.classList.contains('sans-reseau')}");
}

// When the site saw each probe, in ms of its own clock.
std::vector<std::int64_t> instants_des_sondes(SiteDemo &demo) {
    std::vector<std::int64_t> instants;
    for (auto &r : demo.requetes())
        if (r["chemin"] == "/api/sante") instants.push_back(r["ms"].get<std::int64_t>());
    return instants;
}

bool attend_avec(Moteur &m, const std::string &titre, int delai_ms) {
    return m.jusqua(
        [&] {
            if (m.adresse() != accueil) return false;
            json e = etat(m);
            return e["attente"] == true && e["titre"] == titre;
        },
        delai_ms);
}

TEST(Accueil, AnswerWithTheHeaderOpensTheSiteAfterOneProbe) {
    SiteDemo demo("up");
    Moteur m;
    ASSERT_TRUE(m.charge(site, 20000)) << m.adresse();
    EXPECT_EQ(demo.compter("/api/sante"), 1u);
    EXPECT_EQ(demo.compter("/api/sante", "cors"), 1u);
}

TEST(Accueil, MaintenanceWaitsAndProbesEveryFiveSeconds) {
    SiteDemo demo("maintenance");
    Moteur m;
    ASSERT_TRUE(attend_avec(m, "Bramolet revient dans un instant", 20000)) << etat(m).dump();
    EXPECT_EQ(etat(m)["texte"],
              "Le service est momentanément indisponible (maintenance ou mise à jour). Nouvel essai automatique.");
    const auto premiers = demo.compter("/api/sante");
    // Two more attempts come by themselves, each after the timer's five
    // seconds (less a generous margin for when the request is seen).
    ASSERT_TRUE(m.jusqua([&] { return demo.compter("/api/sante") >= premiers + 2; }, 60000));
    const auto instants = instants_des_sondes(demo);
    for (std::size_t i = 1; i < instants.size(); ++i)
        EXPECT_GE(instants[i] - instants[i - 1], 4000) << "attempt " << i;
    // Never a second kind of probe, never the site.
    EXPECT_EQ(demo.compter("/api/sante", "no-cors"), 0u);
    EXPECT_EQ(demo.compter("/"), 0u);
    EXPECT_EQ(m.adresse(), accueil);
}

TEST(Accueil, AFrontEndWithoutTheHeaderOpensOnTheThirdAttempt) {
    SiteDemo demo("sans-entete");
    Moteur m;
    ASSERT_TRUE(attend_avec(m, "Bramolet revient dans un instant", 20000)) << etat(m).dump();
    EXPECT_EQ(demo.compter("/api/sante", "cors"), 1u);
    EXPECT_EQ(demo.compter("/api/sante", "no-cors"), 1u);
    ASSERT_TRUE(m.charge(site, 20000)) << m.adresse();
    EXPECT_EQ(demo.compter("/api/sante", "cors"), 3u);
    EXPECT_EQ(demo.compter("/api/sante", "no-cors"), 3u);
}

TEST(Accueil, NoSiteAtAllSaysThereIsNoConnection) {
    Moteur m; // nothing listens on the site's port
    ASSERT_TRUE(attend_avec(m, "Pas de connexion à Internet", 20000)) << etat(m).dump();
    EXPECT_EQ(etat(m)["texte"],
              "Bramolet s'ouvrira dès que le réseau sera revenu. Vos dossiers sont en sécurité sur le serveur.");
}

TEST(Accueil, ASiteWhoseCertificateIsNotTrustedIsUnreachableAndNeverLoads) {
    // The same host and port, with a certificate for localhost that the
    // build does not trust: nothing may pass the handshake.
    Dossier d;
    const Certificat autre{d.chemin() / "autre.pem", d.chemin() / "autre.key"};
    int statut = -1;
    executer({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
              "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout", autre.cle.string(),
              "-out", autre.certificat.string()},
             {{"PATH", std::getenv("PATH")}}, &statut);
    ASSERT_EQ(statut, 0);
    SiteDemo demo("up", autre);
    Moteur m;
    ASSERT_TRUE(attend_avec(m, "Pas de connexion à Internet", 10000)) << etat(m).dump();
    // The probe was refused at the handshake: the site saw no request at all,
    // so no byte of it could load, and the start page stays.
    EXPECT_EQ(demo.requetes().size(), 0u) << demo.requetes().dump();
    EXPECT_EQ(m.adresse(), accueil);
}

struct CasRelance {
    const char *nom;
    const char *geste;
};

class Relance : public testing::TestWithParam<CasRelance> {};

TEST_P(Relance, RetriesAtOnceWithoutWaitingForTheTimer) {
    SiteDemo demo("maintenance");
    Moteur m;
    ASSERT_TRUE(attend_avec(m, "Bramolet revient dans un instant", 20000));
    // Right after the timer's own attempt, so that the next one is 5 s away.
    const auto n = demo.compter("/api/sante");
    ASSERT_TRUE(m.jusqua([&] { return demo.compter("/api/sante") > n; }, 30000));
    demo.mode("up");
    const auto avant = instants_des_sondes(demo);
    (void)m.eval(GetParam().geste);
    ASSERT_TRUE(m.charge(site, 30000)) << m.adresse();
    // The timer would have waited 5 s after the last attempt: the gesture's
    // attempt comes well before.
    const auto apres = instants_des_sondes(demo);
    ASSERT_GT(apres.size(), avant.size());
    EXPECT_LT(apres[avant.size()] - avant.back(), 4500);
}

INSTANTIATE_TEST_SUITE_P(Gestes, Relance,
                         testing::Values(CasRelance{"bouton", "document.getElementById('reessayer').click()"},
                                         CasRelance{"reseau", "window.dispatchEvent(new Event('online'))"}),
                         [](const auto &info) { return std::string(info.param.nom); });

} // namespace
