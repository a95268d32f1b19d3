// The two demo sites that the HTTPS client's tests talk to, started around
// them on Linux (Windows has the fixture of tests/win32/site-demo.sh): on
// port 8443 with the build's localhost certificate (its clear-text side on
// 8080, to see that nothing goes there), on 8444 with another certificate,
// also for localhost, whose health probe never answers. The test binary
// runs in a network of its own when it may (tests/e2e/principal.cpp), so
// these ports are its own.

#include "outils.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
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

        ASSERT_TRUE(demarrer(site_, {"--port", "8443", "--http-port", "8080", "--cert",
                                     (build / "certs/localhost.pem").string(), "--key",
                                     (build / "certs/localhost.key").string()}));
        ASSERT_TRUE(
            demarrer(autre_, {"--port", "8444", "--http-port", "0", "--cert", autre.string(), "--key", cle.string()}));
        executer({"curl", "-skf", "--max-time", "10", "-X", "POST", "https://localhost:8444/__demo/sante?mode=muet"},
                 {{"PATH", std::getenv("PATH")}}, &statut);
        ASSERT_EQ(statut, 0) << "the second site did not take its mode";
    }

    void TearDown() override {
        autre_.reset();
        site_.reset();
        dossier_.reset();
    }

private:
    static ::testing::AssertionResult demarrer(std::optional<Processus> &site, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (dossier_construction() / "bramolet-demo-site").string());
        site.emplace(arguments, std::map<std::string, std::string>{}, std::nullopt, true);
        if (site->attendre_ligne("pret", std::chrono::seconds(10))) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the demo site did not start: " << site->sortie();
    }

    std::optional<Dossier> dossier_;
    std::optional<Processus> site_;
    std::optional<Processus> autre_;
};

[[maybe_unused]] ::testing::Environment *const sites = ::testing::AddGlobalTestEnvironment(new SitesDuClient);

} // namespace
} // namespace bramolet::essais
