#pragma once
// The demo site on https://localhost:8443/ for one test, with its records.

#include "outils.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace bramolet::essais {

// A certificate and its key, in PEM files.
struct Certificat {
    std::filesystem::path certificat;
    std::filesystem::path cle;
};

class SiteDemo {
public:
    // Serves the build's localhost certificate unless given another.
    // `options` go to the site's command line ("--publication", DIR).
    explicit SiteDemo(const std::string &mode = "up", const std::optional<Certificat> &certificat = {},
                      const std::vector<std::string> &options = {});
    // "up", "maintenance", "sans-entete", "muet"
    void mode(const std::string &mode);
    // Every request the site received (its control requests aside).
    nlohmann::json requetes();
    nlohmann::json rapports();
    void vider();
    // The update area's mode: "aucune", "disponible", "204", "404", "500",
    // "invalide", "moitie", "paquet-404", "mauvaise-cle", "version-signee".
    void mise_a_jour(const std::string &mode);
    // Where the site's root sends the program ("" for the home page).
    void accueil(const std::string &chemin);
    // Requests whose path is `chemin`, optionally only in this Sec-Fetch-Mode.
    std::size_t compter(const std::string &chemin, const std::string &mode_fetch = "");
    // The site goes away (its port refuses connections), then comes back on
    // the same port in the mode it had, its records empty.
    void arreter();
    void reprendre();

private:
    std::vector<std::string> commande_;
    std::string mode_;
    std::optional<Processus> serveur_;
    void lancer();
};

} // namespace bramolet::essais
