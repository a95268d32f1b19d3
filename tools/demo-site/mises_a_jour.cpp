#include "mises_a_jour.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace demo {
namespace {

using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

// "aucune": 404 for the manifest (the default). "disponible": the signed next
// version. "204", "404", "500": that status for the manifest. "invalide": a
// manifest that does not parse. "moitie": the package stops halfway.
// "paquet-404": the package is missing. "mauvaise-cle": signed with another
// key. "version-signee": signed for another version. "bloque": the package
// stops for 5 s after its first chunk, then goes on. "muet": the package
// stops after its first chunk and sends nothing more (until the server stops
// or the program hangs up). "trop-long": the package announces half of its
// length and sends all of it. "sans-fin": the package has no announced length
// and never ends.
constexpr std::array modes{"aucune",   "disponible", "204",        "404",          "500",
                           "invalide", "moitie",     "paquet-404", "mauvaise-cle", "version-signee",
                           "bloque",   "muet",       "trop-long",  "sans-fin"};

std::mutex verrou;
std::string mode_courant = "aucune";

std::string mode() {
    std::lock_guard garde(verrou);
    return mode_courant;
}

std::filesystem::path dossier() {
    return BRAMOLET_DEMO_MISES_A_JOUR;
}

std::optional<std::string> lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) return std::nullopt;
    std::ostringstream contenu;
    contenu << flux.rdbuf();
    return contenu.str();
}

void servir_manifeste(Response &reponse) {
    const std::string m = mode();
    if (m == "aucune" || m == "404") {
        reponse.status = 404;
        return;
    }
    if (m == "204" || m == "500") {
        reponse.status = std::stoi(m);
        return;
    }
    if (m == "invalide") {
        reponse.set_content(R"({"version": "1.4.0", "url": )", "application/json");
        return;
    }
    const char *fichier = m == "mauvaise-cle"     ? "latest-autre-cle.json"
                          : m == "version-signee" ? "latest-version-signee.json"
                                                  : "latest.json";
    const auto contenu = lire(dossier() / fichier);
    if (!contenu) {
        reponse.status = 404;
        return;
    }
    reponse.set_content(*contenu, "application/json");
}

bool nom_simple(const std::string &nom) {
    return !nom.empty() && nom.front() != '.' &&
           nom.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string::npos;
}

// Bytes that are no program, for a body that never ends.
const std::string &bloc_sans_fin() {
    static const std::string bloc(std::size_t{1} << 16, 'z');
    return bloc;
}

void servir_paquet(const std::string &nom, Response &reponse, Arret &arret) {
    const std::string m = mode();
    auto contenu =
        nom_simple(nom) && !nom.starts_with("latest") && m != "paquet-404" ? lire(dossier() / nom) : std::nullopt;
    if (!contenu) {
        reponse.status = 404;
        return;
    }
    auto octets = std::make_shared<std::string>(std::move(*contenu));
    if (m == "sans-fin") {
        // Stops only when the program hangs up (the write fails) or the server stops.
        reponse.set_chunked_content_provider("application/octet-stream",
                                             [&arret](std::size_t, httplib::DataSink &puits) {
                                                 if (arret.attendre(std::chrono::milliseconds(0))) return false;
                                                 return puits.write(bloc_sans_fin().data(), bloc_sans_fin().size());
                                             });
        return;
    }
    if (m == "trop-long") {
        // The announced length is half; everything goes out on the first call.
        reponse.set_content_provider(
            octets->size() / 2, "application/octet-stream",
            [octets](std::size_t debut, std::size_t, httplib::DataSink &puits) {
                if (debut > 0) return false;
                for (std::size_t i = 0; i < octets->size(); i += 32768)
                    if (!puits.write(octets->data() + i, std::min<std::size_t>(32768, octets->size() - i)))
                        return false;
                return true;
            });
        return;
    }
    if (m == "muet") {
        reponse.set_content_provider(octets->size(), "application/octet-stream",
                                     [octets, &arret](std::size_t debut, std::size_t, httplib::DataSink &puits) {
                                         if (debut == 0) return puits.write(octets->data(), 32768);
                                         // No byte more: held until the server stops.
                                         arret.attendre(std::chrono::minutes(10));
                                         return false;
                                     });
        return;
    }
    // Halfway: the announced length stays whole, the connection closes early.
    const std::size_t limite = m == "moitie" ? octets->size() / 2 : octets->size();
    // Paced like a real download, so that a watcher sees its progress.
    const bool bloque = m == "bloque";
    reponse.set_content_provider(
        octets->size(), "application/octet-stream",
        [octets, limite, bloque](std::size_t debut, std::size_t longueur, httplib::DataSink &puits) {
            if (debut >= limite) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (bloque && debut > 0 && debut <= 32768) std::this_thread::sleep_for(5s);
            const std::size_t n = std::min({longueur, limite - debut, std::size_t{32768}});
            return puits.write(octets->data() + debut, n);
        });
}

} // namespace

void installer_publication(httplib::Server &serveur, const std::filesystem::path &dossier) {
    serveur.Get(
        R"(/telechargements/(windows|linux)/([A-Za-z0-9_.+-]+))", [dossier](const Request &requete, Response &reponse) {
            const std::string nom = requete.matches[2];
            const auto chemin = dossier / "telechargements" / std::string(requete.matches[1]) / nom;
            std::error_code erreur;
            const auto octets =
                nom.starts_with(".") || !std::filesystem::is_regular_file(chemin, erreur) ? std::nullopt : lire(chemin);
            if (!octets) {
                reponse.status = 404;
                return;
            }
            reponse.set_content(*octets, nom.ends_with(".json") ? "application/json" : "application/octet-stream");
        });
}

void installer_mises_a_jour(httplib::Server &serveur, Arret &arret) {
    serveur.Post("/__demo/mise-a-jour",
                 [](const Request &requete, Response &reponse, const httplib::ContentReader &lecteur) {
                     if (requete.has_header("Content-Length") || requete.has_header("Transfer-Encoding"))
                         lecteur([](const char *, std::size_t) { return true; });
                     const std::string demande = requete.get_param_value("mode");
                     if (std::find(modes.begin(), modes.end(), demande) == modes.end()) {
                         reponse.status = 400;
                         reponse.set_content("mode inconnu\n", "text/plain; charset=utf-8");
                         return;
                     }
                     std::lock_guard garde(verrou);
                     mode_courant = demande;
                     reponse.set_content(nlohmann::json{{"mode", demande}}.dump() + "\n", "application/json");
                 });
    serveur.Get(R"(/telechargements/(windows|linux)/latest\.json)",
                [](const Request &, Response &reponse) { servir_manifeste(reponse); });
    serveur.Get(R"(/telechargements/linux/([^/]+))", [&arret](const Request &requete, Response &reponse) {
        servir_paquet(requete.matches[1], reponse, arret);
    });
}

} // namespace demo
