// The two demo sites that the HTTPS client's tests talk to, started around
// them on Linux (Windows has the fixture of tests/win32/site-demo.sh): on
// port 8443 with the build's localhost certificate (its clear-text side on
// 8080, to see that nothing goes there), on 8444 with another certificate,
// also for localhost, whose health probe never answers; on 8445 with a
// certificate for localhost whose dates have passed. The test binary
// runs in a network of its own when it may (tests/e2e/principal.cpp), so
// these ports are its own.

#include "outils.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace bramolet::essais {
namespace {

class SitesDuClient final : public ::testing::Environment {
public:
    void SetUp() override {
        const auto build = dossier_construction();
        dossier_.emplace();
        const auto autre = dossier_->chemin() / "autre.pem";
        const auto cle = dossier_->chemin() / "autre.key";
        int statut = 0;
        executer({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650", "-subj",
                  "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout", cle.string(), "-out",
                  autre.string()},
                 {{"PATH", std::getenv("PATH")}}, &statut);
        ASSERT_EQ(statut, 0) << "openssl could not make the second certificate";
        ::setenv("BRAMOLET_AUTRE_CERTIFICAT", autre.c_str(), 1);
        const auto echu = dossier_->chemin() / "echu.pem";
        const auto cle_echue = dossier_->chemin() / "echu.key";
        ASSERT_TRUE(certificat_echu(echu, cle_echue));
        ::setenv("BRAMOLET_CERTIFICAT_ECHU", echu.c_str(), 1);

        ASSERT_TRUE(demarrer(site_, {"--port", "8443", "--http-port", "8080", "--cert",
                                     (build / "certs/localhost.pem").string(), "--key",
                                     (build / "certs/localhost.key").string()}));
        ASSERT_TRUE(
            demarrer(autre_, {"--port", "8444", "--http-port", "0", "--cert", autre.string(), "--key", cle.string()}));
        executer({"curl", "-skf", "--max-time", "10", "-X", "POST", "https://localhost:8444/__demo/sante?mode=muet"},
                 {{"PATH", std::getenv("PATH")}}, &statut);
        ASSERT_EQ(statut, 0) << "the second site did not take its mode";
        ASSERT_TRUE(demarrer(
            echu_, {"--port", "8445", "--http-port", "0", "--cert", echu.string(), "--key", cle_echue.string()}));
        // It answers whoever does not check its certificate: a client that
        // refuses it refuses the certificate, not a missing server.
        executer({"curl", "-skf", "--max-time", "10", "https://localhost:8445/test/globals"},
                 {{"PATH", std::getenv("PATH")}}, &statut);
        ASSERT_EQ(statut, 0) << "the site with the expired certificate does not answer";
    }

    void TearDown() override {
        echu_.reset();
        autre_.reset();
        site_.reset();
        dossier_.reset();
    }

private:
    // A self-signed certificate for localhost, valid for one day in 2020:
    // `openssl req` takes no past dates, `openssl ca` does.
    ::testing::AssertionResult certificat_echu(const std::filesystem::path &pem, const std::filesystem::path &cle) {
        const auto &d = dossier_->chemin();
        std::ofstream(d / "ca.cnf") << "[ca]\ndefault_ca = ici\n[ici]\ndatabase = " << (d / "index.txt").string()
                                    << "\nnew_certs_dir = " << d.string() << "\nserial = " << (d / "serial").string()
                                    << "\ndefault_md = sha256\npolicy = tout\ncopy_extensions = copy\n"
                                       "unique_subject = no\n[tout]\ncommonName = supplied\n";
        std::ofstream(d / "index.txt");
        std::ofstream(d / "serial") << "01\n";
        const std::map<std::string, std::string> env{{"PATH", std::getenv("PATH")}};
        int statut = 0;
        executer({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost", "-keyout", cle.string(), "-out", (d / "echu.csr").string()},
                 env, &statut);
        if (statut != 0) return ::testing::AssertionFailure() << "openssl could not make the expired certificate";
        executer({"openssl", "ca", "-batch", "-notext", "-config", (d / "ca.cnf").string(), "-selfsign", "-keyfile",
                  cle.string(), "-in", (d / "echu.csr").string(), "-startdate", "20200101000000Z", "-enddate",
                  "20200102000000Z", "-out", pem.string()},
                 env, &statut);
        if (statut != 0) return ::testing::AssertionFailure() << "openssl could not sign the expired certificate";
        return ::testing::AssertionSuccess();
    }

    static ::testing::AssertionResult demarrer(std::optional<Processus> &site, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (dossier_construction() / "bramolet-demo-site").string());
        site.emplace(arguments, std::map<std::string, std::string>{}, std::nullopt, true);
        if (site->attendre_ligne("pret", std::chrono::seconds(10))) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the demo site did not start: " << site->sortie();
    }

    std::optional<Dossier> dossier_;
    std::optional<Processus> site_;
    std::optional<Processus> autre_;
    std::optional<Processus> echu_;
};

[[maybe_unused]] ::testing::Environment *const sites = ::testing::AddGlobalTestEnvironment(new SitesDuClient);

} // namespace
} // namespace bramolet::essais
