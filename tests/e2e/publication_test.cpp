// Release day, end to end: the release command makes 1.4.0 with the test
// build's key, for the demo site; its output passes minisign and the
// program's own check, and once the demo site serves it, the dev build
// (1.3.1) updates itself to it.

#include "scene_mise_a_jour.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace bramolet::essais;
using namespace std::chrono_literals;

namespace {

std::string lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

// Root reads the build's secret key, as whoever holds the release key would;
// the program itself runs as the ordinary user.
BRAMOLET_EN_RACINE(Publication, TheReleaseCommandsOutputIsCheckedAndServedAndA131ProgramUpdatesToIt);
TEST(Publication, TheReleaseCommandsOutputIsCheckedAndServedAndA131ProgramUpdatesToIt) {
    const auto build = dossier_construction();
    Dossier travail;
    const auto sortie = travail.chemin() / "site";
    // Where the Windows libraries and the SDK were made before, the release
    // builds Windows too; otherwise Linux alone.
    const char *deps = std::getenv("BRAMOLET_WINDOWS_DEPS");
    std::vector<std::string> commande{std::string(BRAMOLET_SOURCE_DIR) + "/scripts/release",
                                      "1.4.0",
                                      "--key",
                                      (build / "update-key/minisign.key").string(),
                                      "--out",
                                      sortie.string(),
                                      "--work",
                                      (travail.chemin() / "arbres").string(),
                                      "--published",
                                      "1.3.1",
                                      "--site",
                                      "https://localhost:8443/",
                                      "--test-cert",
                                      (build / "certs/localhost.pem").string()};
    // A throw-away code-signing certificate, and no time-stamping server
    // (the test has no network).
    const auto certificat = travail.chemin() / "signature.pem";
    const auto pfx = travail.chemin() / "signature.pfx";
    if (deps) {
        int statut = -1;
        executer({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=Bramolet essai", "-addext", "extendedKeyUsage=codeSigning", "-keyout",
                  (travail.chemin() / "signature.key").string(), "-out", certificat.string()},
                 {{"PATH", std::getenv("PATH")}}, &statut);
        ASSERT_EQ(statut, 0);
        executer({"openssl", "pkcs12", "-export", "-inkey", (travail.chemin() / "signature.key").string(), "-in",
                  certificat.string(), "-out", pfx.string(), "-passout", "pass:"},
                 {{"PATH", std::getenv("PATH")}}, &statut);
        ASSERT_EQ(statut, 0);
        commande.insert(commande.end(), {"--windows-cert", pfx.string(), "--no-timestamp"});
    } else {
        commande.push_back("--linux-only");
    }
    std::map<std::string, std::string> env{{"PATH", std::getenv("PATH")}, {"HOME", travail.chemin().string()}};
    for (const char *nom : {"BRAMOLET_WINDOWS_DEPS", "BRAMOLET_NUGET_PACKAGES"})
        if (const char *valeur = std::getenv(nom)) env[nom] = valeur;
    Processus publication(commande, env, std::filesystem::path(BRAMOLET_SOURCE_DIR), true);
    ASSERT_EQ(publication.attendre(1500s), std::optional<int>(0)) << publication.sortie();

    const auto linux = sortie / "telechargements/linux/bramolet-1.4.0";
    const auto manifeste = sortie / "telechargements/windows/latest.json";
    const auto publique = (build / "update-key/minisign.pub").string();
    std::vector<std::filesystem::path> paquets{linux};
    if (deps) paquets.push_back(sortie / "telechargements/windows/bramolet-installeur-1.4.0.exe");
    for (const auto &paquet : paquets) {
        int statut = -1;
        const auto verifie = executer({"minisign", "-V", "-p", publique, "-m", paquet.string()},
                                      {{"PATH", std::getenv("PATH")}}, &statut);
        EXPECT_EQ(statut, 0) << paquet << verifie;
        EXPECT_NE(verifie.find("Trusted comment: version:1.4.0"), std::string::npos) << verifie;
        statut = -1;
        const auto accepte = executer({(build / "bramolet-publier").string(), "verifier", "--manifeste",
                                       manifeste.string(), "--paquet", paquet.string(), "--cle-publique", publique,
                                       "--version-courante", "1.3.1", "--cible", paquet == linux ? "linux" : "windows"},
                                      {}, &statut);
        EXPECT_EQ(statut, 0) << accepte;
    }

    // The Windows program and its installer carry that certificate's signature.
    if (deps)
        for (const auto &signe : {travail.chemin() / "arbres/windows/bramolet.exe",
                                  sortie / "telechargements/windows/bramolet-installeur-1.4.0.exe"}) {
            int statut = -1;
            const auto lu = executer({"osslsigncode", "verify", "-in", signe.string(), "-CAfile", certificat.string()},
                                     {{"PATH", std::getenv("PATH")}}, &statut);
            EXPECT_EQ(statut, 0) << signe << lu;
            EXPECT_NE(lu.find("Subject: /CN=Bramolet essai"), std::string::npos) << lu;
        }

    // Published: the demo site serves the folder as the real site would.
    SceneMiseAJour s("aucune", {"--publication", sortie.string()});
    auto programme = s.lancer_comme_utilisateur_ordinaire();
    ASSERT_TRUE(s.fenetre("Bramolet"));
    const auto question = s.fenetre("Mise à jour de Bramolet");
    ASSERT_TRUE(question) << "1.3.1 must be offered the release";
    ASSERT_TRUE(s.rapport({{"observe_avis", true}})) << "the site's page is up";
    s.touche(*question, "Return"); // "Installer"
    ASSERT_TRUE(s.rapport({{"peut_quitter", true}, {"demande", false}}));
    ASSERT_TRUE(patienter(
        [&] { return s.requetes("/telechargements/windows/latest.json", "bramolet-updater/1.4.0") == 1; }, 120s))
        << "the released program did not start: " << s.site.requetes().dump(1);
    EXPECT_EQ(s.requetes("/telechargements/linux/bramolet-1.4.0"), 1u);
    EXPECT_EQ(lire(s.executable), lire(linux));
}

} // namespace
