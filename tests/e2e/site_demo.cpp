/*
 * Runs the demo site as a child process and drives it over HTTPS with curl. The constructor builds
 * the command line once, so a restart reuses the same port, certificate and options. A start waits
 * for the server's ready line before the first control request is sent, then sets the mode and
 * empties the records. Control and query calls go through one helper that throws on failure, so a
 * test never reads records from a request that failed.
 */
#include "site_demo.hpp"

#include <cctype>
#include <csignal>
#include <fstream>

namespace bramolet::essais {
namespace {

// curl's -k accepts the self-signed localhost certificate, and -f turns an HTTP error status into
// a non-zero exit, which becomes an exception here.
std::string demander(const std::string &methode, const std::string &chemin) {
    int statut = 0;
    std::string sortie =
        executer({"curl", "-skf", "--max-time", "10", "-X", methode, "https://localhost:8443" + chemin},
                 {{"PATH", std::getenv("PATH")}}, &statut);
    if (statut != 0) throw std::runtime_error("demo site: " + methode + " " + chemin + " failed");
    return sortie;
}

} // namespace

SiteDemo::SiteDemo(const std::string &mode_initial, const std::optional<Certificat> &certificat,
                   const std::vector<std::string> &options) {
    const auto build = dossier_construction();
    const auto paire = certificat.value_or(Certificat{build / "certs/localhost.pem", build / "certs/localhost.key"});
    commande_ = {(build / "bramolet-demo-site").string(),
                 "--port",
                 "8443",
                 "--cert",
                 paire.certificat.string(),
                 "--key",
                 paire.cle.string()};
    commande_.insert(commande_.end(), options.begin(), options.end());
    lancer();
    mode(mode_initial);
    vider();
}

void SiteDemo::lancer() {
    serveur_.emplace(commande_, std::map<std::string, std::string>{}, std::nullopt, true);
    if (!serveur_->attendre_ligne("pret", std::chrono::seconds(10)))
        throw std::runtime_error("the demo site did not start: " + serveur_->sortie());
}

void SiteDemo::arreter() {
    // Needs a running server. SIGKILL gives it no chance to finish open requests, and the wait
    // collects the process before the object goes.
    serveur_->tuer(SIGKILL);
    (void)serveur_->attendre(std::chrono::seconds(10));
    serveur_.reset();
}

void SiteDemo::reprendre() {
    lancer();
    mode(mode_);
    vider();
}

void SiteDemo::mode(const std::string &m) {
    demander("POST", "/__demo/sante?mode=" + m);
    // Kept only once the site has accepted it, because a restart sends this value again.
    mode_ = m;
}
nlohmann::json SiteDemo::requetes() {
    return nlohmann::json::parse(demander("GET", "/__demo/requetes"));
}
nlohmann::json SiteDemo::rapports() {
    return nlohmann::json::parse(demander("GET", "/__demo/rapports"));
}
void SiteDemo::mise_a_jour(const std::string &m) {
    demander("POST", "/__demo/mise-a-jour?mode=" + m);
}
void SiteDemo::accueil(const std::string &chemin) {
    std::string encode;
    // The unsigned type keeps bytes above 127 positive for the shift: "é" is C3 A9 and becomes
    // "%C3%A9", while "?" becomes "%3F".
    for (const unsigned char c : chemin) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            encode += static_cast<char>(c);
        } else {
            static const char *hex = "0123456789ABCDEF";
            encode += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    demander("POST", "/__demo/accueil?chemin=" + encode);
}
void SiteDemo::vider() {
    demander("POST", "/__demo/vider");
}

std::size_t SiteDemo::compter(const std::string &chemin, const std::string &mode_fetch) {
    std::size_t n = 0;
    for (auto &r : requetes())
        if (r["chemin"] == chemin && (mode_fetch.empty() || r["sec_fetch_mode"] == mode_fetch)) ++n;
    return n;
}

} // namespace bramolet::essais
