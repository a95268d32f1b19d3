#include "site_demo.hpp"

#include <fstream>

namespace bramolet::essais {
namespace {

std::string demander(const std::string &methode, const std::string &chemin) {
    int statut = 0;
    std::string sortie = executer({"curl", "-skf", "--max-time", "10", "-X", methode, "https://localhost:8443" + chemin},
                                  {{"PATH", std::getenv("PATH")}}, &statut);
    if (statut != 0) throw std::runtime_error("demo site: " + methode + " " + chemin + " failed");
    return sortie;
}

} // namespace

SiteDemo::SiteDemo(const std::string &mode_initial) {
    const auto build = dossier_construction();
    serveur_.emplace(std::vector<std::string>{(build / "bramolet-demo-site").string(), "--port", "8443", "--cert",
                                              (build / "certs/localhost.pem").string(), "--key",
                                              (build / "certs/localhost.key").string()},
                     std::map<std::string, std::string>{}, std::nullopt, true);
    if (!serveur_->attendre_ligne("pret", std::chrono::seconds(10)))
        throw std::runtime_error("the demo site did not start: " + serveur_->sortie());
    mode(mode_initial);
    vider();
}

void SiteDemo::mode(const std::string &m) {
    demander("POST", "/__demo/sante?mode=" + m);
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
void SiteDemo::vider() {
    demander("POST", "/__demo/vider");
}

std::size_t SiteDemo::compter(const std::string &chemin, const std::string &mode_fetch) {
    std::size_t n = 0;
    for (auto &r : requetes())
        if (r["chemin"] == chemin && (mode_fetch.empty() || r["sec_fetch_mode"] == mode_fetch)) ++n;
    return n;
}

std::filesystem::path installer_gestionnaire(const std::filesystem::path &maison) {
    const auto journal = maison / "ouvertures.txt";
    const auto script = maison / "enregistrer.sh";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << journal.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto applications = maison / "donnees/applications";
    std::filesystem::create_directories(applications);
    const char *types = "x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;"
                        "application/pdf;image/png;text/plain;";
    {
        std::ofstream d(applications / "enregistreur.desktop");
        d << "[Desktop Entry]\nType=Application\nName=Enregistreur\nExec=" << script.string()
          << " %u\nMimeType=" << types << "\nNoDisplay=true\n";
    }
    std::filesystem::create_directories(maison / "config");
    std::ofstream m(maison / "config/mimeapps.list");
    m << "[Default Applications]\n";
    std::string t = types;
    for (std::size_t debut = 0, fin; (fin = t.find(';', debut)) != std::string::npos; debut = fin + 1)
        m << t.substr(debut, fin - debut) << "=enregistreur.desktop\n";
    return journal;
}

std::vector<std::string> lignes(const std::filesystem::path &fichier) {
    std::vector<std::string> tout;
    std::ifstream f(fichier);
    for (std::string l; std::getline(f, l);)
        tout.push_back(l);
    return tout;
}

} // namespace bramolet::essais
