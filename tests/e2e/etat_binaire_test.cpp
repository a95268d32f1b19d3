// The window keeps its place from one run of the real binary to the next,
// and a broken state file never stops it from opening.

#include "outils.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>

#include <csignal>

#include <sys/inotify.h>
#include <unistd.h>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct Session {
    Affichage affichage{1920, 1080, /*gestionnaire=*/true};
    Dossier maison;
    std::map<std::string, std::string> env = environnement(affichage.nom(), maison.chemin());

    std::filesystem::path fichier() const { return maison.chemin() / "donnees/localhost.windows/.window-state.json"; }

    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return executer(args, {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
    }

    // Runs the program, lets `pendant` act on its window, then closes it.
    void lancer(const std::function<void(unsigned long)> &pendant) {
        Processus programme({(dossier_construction() / "bramolet").string()}, env, std::nullopt, true);
        auto fenetre = chercher_fenetre(affichage.nom(), "Bramolet", 20s);
        ASSERT_TRUE(fenetre) << programme.sortie();
        pendant(*fenetre);
        // Two requests in a row close without waiting for the page's answer
        // (the second one finds no window when the page said yes at once).
        demander_fermeture(affichage.nom(), *fenetre);
        demander_fermeture(affichage.nom(), *fenetre);
        ASSERT_EQ(programme.attendre(30s), std::optional<int>(0)) << programme.sortie();
    }

    json lire() const {
        std::ifstream f(fichier());
        return json::parse(f, nullptr, false);
    }
};

// Waits for this size of the window's own and, unless it is -1, this place
// of its frame, as the window manager reports them.
bool attendre_geometrie(Session &s, unsigned long fenetre, Geometrie voulue) {
    return patienter(
        [&] {
            auto g = geometrie(s.affichage.nom(), fenetre);
            auto c = cadre(s.affichage.nom(), fenetre);
            return g && c && (voulue.x < 0 || (c->x == voulue.x && c->y == voulue.y)) && g->largeur == voulue.largeur &&
                   g->hauteur == voulue.hauteur;
        },
        20s);
}

// The size the program gives its window on a 1920 × 1080 screen with no state.
constexpr Geometrie taille_initiale{-1, -1, 1320, 880};

// A logout or `systemctl --user stop` sends SIGTERM: the program ends as a
// close does, its window's place saved and status 0, without asking the page.
TEST(EtatFenetre, TheSessionsEndSavesThePlaceAndEndsWithStatusZero) {
    Session s;
    Processus programme({(dossier_construction() / "bramolet").string()}, s.env, std::nullopt, true);
    auto fenetre = chercher_fenetre(s.affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre) << programme.sortie();
    ASSERT_TRUE(attendre_geometrie(s, *fenetre, taille_initiale));
    s.xdotool({"windowsize", std::to_string(*fenetre), "1000", "700"});
    s.xdotool({"windowmove", std::to_string(*fenetre), "100", "50"});
    ASSERT_TRUE(attendre_geometrie(s, *fenetre, {100, 50, 1000, 700}));
    programme.tuer(SIGTERM);
    ASSERT_EQ(programme.attendre(30s), std::optional<int>(0)) << programme.sortie();
    const json etat = s.lire();
    ASSERT_TRUE(etat.is_object()) << "no state saved";
    EXPECT_EQ(etat["principale"]["width"], 1000);
    EXPECT_EQ(etat["principale"]["height"], 700);
    EXPECT_EQ(etat["principale"]["x"], 100);
    EXPECT_EQ(etat["principale"]["y"], 50);
}

TEST(EtatFenetre, SizeAndPositionComeBackAfterARestart) {
    Session s;
    s.lancer([&](unsigned long f) {
        // Its own first sizing done, so that it cannot undo the user's.
        ASSERT_TRUE(attendre_geometrie(s, f, taille_initiale));
        s.xdotool({"windowsize", std::to_string(f), "1000", "700"});
        s.xdotool({"windowmove", std::to_string(f), "100", "50"});
        ASSERT_TRUE(attendre_geometrie(s, f, {100, 50, 1000, 700}));
    });
    const json etat = s.lire();
    ASSERT_TRUE(etat.is_object()) << "not valid JSON";
    ASSERT_TRUE(etat.contains("principale"));
    const std::vector<std::string> attendues{"width",  "height",    "x",       "y",         "prev_x",
                                             "prev_y", "maximized", "visible", "decorated", "fullscreen"};
    // These keys and no others.
    std::vector<std::string> cles;
    for (auto &[cle, valeur] : etat["principale"].items())
        cles.push_back(cle);
    EXPECT_EQ(std::set<std::string>(cles.begin(), cles.end()),
              std::set<std::string>(attendues.begin(), attendues.end()));
    // The file is read back with any JSON reader; the order is part of the format.
    std::ifstream brut(s.fichier());
    const std::string texte((std::istreambuf_iterator<char>(brut)), {});
    std::size_t position = 0;
    for (const auto &cle : attendues) {
        const auto trouve = texte.find(std::string("\"") + cle + "\"", position);
        ASSERT_NE(trouve, std::string::npos) << cle << " missing or out of order in " << texte;
        position = trouve;
    }
    EXPECT_EQ(etat["principale"]["width"], 1000);
    EXPECT_EQ(etat["principale"]["height"], 700);
    EXPECT_EQ(etat["principale"]["x"], 100);
    EXPECT_EQ(etat["principale"]["y"], 50);

    s.lancer([&](unsigned long f) { EXPECT_TRUE(attendre_geometrie(s, f, {100, 50, 1000, 700})); });
}

// What happens in a folder, in order, as inotify reports it.
class Observateur {
public:
    Observateur() : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
    ~Observateur() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool observer(const std::filesystem::path &dossier) {
        const int wd = ::inotify_add_watch(fd_, dossier.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
        if (wd < 0) return false;
        dossiers_[wd] = dossier;
        return true;
    }
    // The events so far: the path of the file and what happened to it.
    std::vector<std::pair<std::filesystem::path, std::uint32_t>> lire() {
        alignas(inotify_event) char tampon[65536];
        for (ssize_t n; (n = ::read(fd_, tampon, sizeof tampon)) > 0;)
            for (char *p = tampon; p < tampon + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                if (e->len > 0) evenements_.emplace_back(dossiers_[e->wd] / e->name, e->mask);
                p += sizeof(inotify_event) + e->len;
            }
        return evenements_;
    }

private:
    int fd_;
    std::map<int, std::filesystem::path> dossiers_;
    std::vector<std::pair<std::filesystem::path, std::uint32_t>> evenements_;
};

// At the end the window state is written before the single-instance guard
// lets go: a launch that becomes the next instance at that moment reads the
// new state, and two instances never write it at once.
TEST(EtatFenetre, IsWrittenBeforeTheNextLaunchCanBecomeTheInstance) {
    Session s;
    const auto verrou = s.maison.chemin() / "execution/localhost.windows.lock";
    Observateur observateur;
    s.lancer([&](unsigned long f) {
        ASSERT_TRUE(attendre_geometrie(s, f, taille_initiale));
        ASSERT_TRUE(std::filesystem::exists(verrou));
        std::filesystem::create_directories(s.fichier().parent_path());
        ASSERT_TRUE(observateur.observer(s.fichier().parent_path()));
        ASSERT_TRUE(observateur.observer(verrou.parent_path()));
    });
    std::optional<std::size_t> ecrit, libere;
    const auto evenements = observateur.lire();
    for (std::size_t i = 0; i < evenements.size(); ++i) {
        const auto &[chemin, masque] = evenements[i];
        if (chemin == s.fichier() && (masque & IN_MOVED_TO) && !ecrit) ecrit = i;
        // The lock goes with the last descriptor of its file.
        if (chemin == verrou && (masque & IN_CLOSE_WRITE)) libere = i;
    }
    ASSERT_TRUE(ecrit) << "the state was not written";
    ASSERT_TRUE(libere) << "the guard was not let go";
    EXPECT_LT(*ecrit, *libere) << "the guard was let go before the state was written";
    EXPECT_TRUE(s.lire().is_object());
}

class FichierAbime : public testing::TestWithParam<std::string> {};

TEST_P(FichierAbime, StartsTheWindowNormallyAndLeavesAValidFile) {
    Session s;
    std::filesystem::create_directories(s.fichier().parent_path());
    std::ofstream(s.fichier(), std::ios::binary) << GetParam();
    s.lancer([&](unsigned long f) { EXPECT_TRUE(attendre_geometrie(s, f, taille_initiale)); });
    const json etat = s.lire();
    ASSERT_TRUE(etat.is_object());
    EXPECT_EQ(etat["principale"]["width"], 1320);
}

INSTANTIATE_TEST_SUITE_P(Contenus, FichierAbime,
                         testing::Values(std::string("{\"principale\": {\"width\": 900, \"height\""),
                                         std::string("\x00\xff garbage \x01", 13),
                                         std::string("{\"principale\": {\"width\": \"large\", \"height\": []}}"),
                                         std::string("[]")),
                         [](const auto &info) { return bramolet::support::case_name(info.index, info.param); });

} // namespace
