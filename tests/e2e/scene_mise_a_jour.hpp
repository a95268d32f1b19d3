#pragma once
// A user's home with a copy of the program in it, on its own display, and the
// demo site's update area in a given mode: what the update tests start from.

#include "outils.hpp"
#include "site_demo.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::essais {

struct SceneMiseAJour {
    Affichage affichage;
    Dossier maison;
    SiteDemo site;
    std::filesystem::path executable = maison.chemin() / "bin/bramolet";
    std::map<std::string, std::string> env = environnement(affichage.nom(), maison.chemin());
    std::filesystem::path donnees = maison.chemin() / "donnees/localhost.windows";
    std::filesystem::path record = donnees / "mise-a-jour-reportee.json";

    // `options_site` go to the demo site's command line.
    explicit SceneMiseAJour(const std::string &mode, const std::vector<std::string> &options_site = {})
        : site("up", std::nullopt, options_site) {
        site.mise_a_jour(mode);
        std::filesystem::create_directories(executable.parent_path());
        std::filesystem::copy_file(dossier_construction() / "bramolet", executable);
    }
    Processus lancer(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), executable.string());
        return Processus(std::move(arguments), env);
    }
    // For a test that keeps root's rights for its own set-up.
    Processus lancer_comme_utilisateur_ordinaire() {
        return Processus(comme_utilisateur_ordinaire({executable.string()}, {maison.chemin()}), env);
    }
    // How many of the page's calls so far carried a file of that name.
    std::size_t livraisons(const std::string &nom) {
        std::size_t n = 0;
        for (auto &r : site.rapports())
            if (r.contains("appel"))
                for (auto &f : r["ouvrir_fichiers"])
                    n += f["nom"] == nom;
        return n;
    }

    std::optional<unsigned long> fenetre(const std::string &titre,
                                         std::chrono::milliseconds delai = std::chrono::seconds(60)) {
        return chercher_fenetre(affichage.nom(), titre, delai);
    }
    void touche(unsigned long fenetre, const std::string &touche) {
        executer({"xdotool", "windowfocus", "--sync", std::to_string(fenetre), "key", touche},
                 {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
    }
    bool disparue(unsigned long fenetre) {
        return patienter(
            [&] {
                int statut = 0;
                executer({"xdotool", "getwindowname", std::to_string(fenetre)},
                         {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}}, &statut);
                return statut != 0;
            },
            std::chrono::seconds(20));
    }
    // Requests for `chemin` whose User-Agent is `agent` (any when empty).
    std::size_t requetes(const std::string &chemin, const std::string &agent = "") {
        std::size_t n = 0;
        for (auto &r : site.requetes())
            if (r["chemin"] == chemin && (agent.empty() || r["user_agent"] == agent)) ++n;
        return n;
    }
    bool rapport(const nlohmann::json &attendu, std::chrono::milliseconds delai = std::chrono::seconds(30)) {
        return patienter(
            [&] {
                for (auto &r : site.rapports())
                    if (r == attendu) return true;
                return false;
            },
            delai);
    }
    // What lies beside the program file.
    std::vector<std::string> dossier_du_programme() {
        std::vector<std::string> noms;
        for (auto &f : std::filesystem::directory_iterator(executable.parent_path()))
            noms.push_back(f.path().filename().string());
        return noms;
    }
    // Watches the titles of the program's windows from now on.
    Processus titres() {
        return Processus({"/usr/bin/python3", (dossier_source() / "tests/e2e/titres.py").string()},
                         {{"DISPLAY", affichage.nom()}}, std::nullopt, true);
    }
};

} // namespace bramolet::essais
