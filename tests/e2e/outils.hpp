#pragma once
// What the end-to-end tests share: a private X server, a private home,
// processes started and waited for, and small X queries.

#include "case_name.hpp"
#include "temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::essais {

// The ordinary user the end-to-end tests run as when started by root
// ("nobody", which every Debian system has).
inline constexpr unsigned uid_ordinaire = 65534;

// Tests whose set-up needs root (mounting over a file, watching another
// process's opens) say so; they start the program as the ordinary user
// themselves (comme_utilisateur_ordinaire). Every other test runs as that
// user from its start.
bool en_racine(const char *suite, const char *nom);
// `filtre` (the test filter) names exactly one such test.
[[nodiscard]] bool garde_la_racine(const std::string &filtre);
#define BRAMOLET_EN_RACINE(suite, nom)                                                                                 \
    [[maybe_unused]] static const bool racine_##suite##_##nom = ::bramolet::essais::en_racine(#suite, #nom)

// `args` run as the ordinary user, with `dossiers` (a home, a program's
// folder) handed to that user first.
[[nodiscard]] std::vector<std::string> comme_utilisateur_ordinaire(std::vector<std::string> args,
                                                                   const std::vector<std::filesystem::path> &dossiers);

// A fresh temporary folder, removed at the end.
class Dossier : public TempDir {
public:
    const std::filesystem::path &chemin() const { return path(); }
};

// A child process; killed at the end if still running.
class Processus {
public:
    Processus(std::vector<std::string> args, std::map<std::string, std::string> env = {},
              std::optional<std::filesystem::path> repertoire = {}, bool capturer = false);
    ~Processus();
    Processus(Processus &&) noexcept;
    Processus &operator=(Processus &&) = delete;
    int pid() const { return pid_; }
    // The exit status, or nullopt if still running after the wait.
    std::optional<int> attendre(std::chrono::milliseconds delai);
    bool vivant();
    void tuer(int signal = 15);
    // Everything it wrote on stdout and stderr so far (when captured).
    std::string sortie();
    // Reads stdout until a line holding `texte` appears.
    bool attendre_ligne(const std::string &texte, std::chrono::milliseconds delai);

private:
    int pid_ = -1;
    int sortie_fd_ = -1;
    std::string lu_;
    std::optional<int> statut_;
};

// Xvfb on a display of its own; with `gestionnaire`, openbox runs on it.
class Affichage {
public:
    explicit Affichage(int largeur = 1920, int hauteur = 1080, bool gestionnaire = false);
    ~Affichage();
    const std::string &nom() const { return nom_; }

private:
    int xvfb_ = -1;
    std::optional<Processus> wm_;
    std::string nom_;
};

// Runs a command to its end and returns its stdout (status in `statut`).
std::string executer(const std::vector<std::string> &args, const std::map<std::string, std::string> &env = {},
                     int *statut = nullptr);

// The environment a program under test gets: the display, a private home
// with its XDG folders, and nothing else from ours but PATH.
std::map<std::string, std::string> environnement(const std::string &affichage, const std::filesystem::path &maison);
// Sets the same in this process (for in-process engine tests).
void appliquer_environnement(const std::map<std::string, std::string> &env);

struct Geometrie {
    int x = 0, y = 0, largeur = 0, hauteur = 0;
};
// The first visible top-level window with this exact title, waited for.
std::optional<unsigned long> chercher_fenetre(const std::string &affichage, const std::string &titre,
                                              std::chrono::milliseconds delai);
std::optional<Geometrie> geometrie(const std::string &affichage, unsigned long fenetre);
// The frame a window manager reports around the window (the window's own
// place and size plus the extents it announced); nullopt before it has said,
// or without a window manager.
std::optional<Geometrie> cadre(const std::string &affichage, unsigned long fenetre);
// Gives the window the keyboard, then sends it the keys (xdotool's names,
// "ctrl+plus"), or any other xdotool command after "windowfocus".
void envoyer_touches(const std::string &affichage, unsigned long fenetre, const std::vector<std::string> &commande);
// WM_DELETE_WINDOW, as the close button sends it.
void demander_fermeture(const std::string &affichage, unsigned long fenetre);

// Source and build folders, for scripts and binaries.
std::filesystem::path dossier_source();
std::filesystem::path dossier_construction();

// Polls `condition` until it holds or the time runs out.
template <class F> bool patienter(F condition, std::chrono::milliseconds delai) {
    const auto fin = std::chrono::steady_clock::now() + delai;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace bramolet::essais
