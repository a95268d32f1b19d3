// Faults, with the real binary under Xvfb against the demo site: the program
// killed in the middle of writing its files, an update server that misbehaves
// in the middle of the package, and a site that answers just before or just
// after the start page stops waiting.

#include "scene_mise_a_jour.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string binaire() {
    return (dossier_construction() / "bramolet").string();
}

std::string lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

void ecrire(const std::filesystem::path &chemin, const std::string &contenu) {
    std::filesystem::create_directories(chemin.parent_path());
    std::ofstream(chemin, std::ios::binary) << contenu;
}

// The process's resident memory, in bytes (0 once it is gone).
std::uint64_t rss(int pid) {
    std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
    for (std::string ligne; std::getline(statut, ligne);)
        if (ligne.starts_with("VmRSS:")) return std::stoull(ligne.substr(6)) * 1024;
    return 0;
}

// Temporary files left beside `nom` in `dossier` (an atomic write's, named
// after the file).
std::size_t restes(const std::filesystem::path &dossier, const std::string &nom) {
    std::size_t n = 0;
    for (auto &f : std::filesystem::directory_iterator(dossier))
        if (f.path().filename().string().starts_with(nom + ".")) ++n;
    return n;
}

std::map<std::string, std::string> x_env(const std::string &affichage) {
    return {{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}};
}

// The visible windows of a process, by title.
std::vector<std::string> fenetres_de(const std::string &affichage, int pid) {
    const auto ids =
        executer({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "."}, x_env(affichage));
    std::vector<std::string> titres;
    std::istringstream lignes(ids);
    for (std::string id; std::getline(lignes, id);) {
        auto titre = executer({"xdotool", "getwindowname", id}, x_env(affichage));
        while (!titre.empty() && titre.back() == '\n')
            titre.pop_back();
        titres.push_back(titre);
    }
    return titres;
}

// Kills `pid` with SIGKILL at the moment it opens, in `dossier`, a file whose
// name begins with `prefixe` (the temporary file of an atomic replacement).
// The kernel holds that opening until this watcher answers, so the kill lands
// after the temporary file exists and before anything is renamed, every time.
// Every other opening in the folder is let through at once.
class TueurALOuverture {
public:
    TueurALOuverture(const std::filesystem::path &dossier, std::string prefixe, int pid)
        : prefixe_(std::move(prefixe)), pid_(pid) {
        fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
        if (fan_ < 0) return;
        if (::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, dossier.c_str()) != 0 ||
            ::pipe2(arret_, O_CLOEXEC) != 0) {
            ::close(fan_);
            fan_ = -1;
            return;
        }
        fil_ = std::thread([this] { veiller(); });
    }
    ~TueurALOuverture() {
        if (fil_.joinable()) {
            (void)::write(arret_[1], "x", 1);
            fil_.join();
        }
        if (fan_ >= 0) {
            ::close(fan_);
            ::close(arret_[0]);
            ::close(arret_[1]);
        }
    }
    bool disponible() const { return fan_ >= 0; }
    bool a_tue(std::chrono::milliseconds delai) const {
        return patienter([&] { return tue_.load(); }, delai);
    }

private:
    void veiller() {
        alignas(fanotify_event_metadata) char tampon[8192];
        for (;;) {
            pollfd fds[2] = {{fan_, POLLIN, 0}, {arret_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const ssize_t lu = ::read(fan_, tampon, sizeof tampon);
            if (lu <= 0) continue;
            auto *e = reinterpret_cast<fanotify_event_metadata *>(tampon);
            for (ssize_t reste = lu; FAN_EVENT_OK(e, reste); e = FAN_EVENT_NEXT(e, reste)) {
                if (e->fd < 0) continue;
                fanotify_response reponse{e->fd, FAN_ALLOW};
                if ((e->mask & FAN_OPEN_PERM) && e->pid == pid_ && !tue_) {
                    char lien[4096];
                    const auto n = ::readlink(("/proc/self/fd/" + std::to_string(e->fd)).c_str(), lien, sizeof lien);
                    const std::filesystem::path ouvert(std::string(lien, n > 0 ? static_cast<std::size_t>(n) : 0));
                    if (ouvert.filename().string().starts_with(prefixe_)) {
                        ::kill(pid_, SIGKILL);
                        tue_ = true;
                        reponse.response = FAN_DENY;
                    }
                }
                (void)::write(fan_, &reponse, sizeof reponse);
                ::close(e->fd);
            }
        }
    }

    std::string prefixe_;
    int pid_;
    int fan_ = -1;
    int arret_[2] = {-1, -1};
    std::atomic<bool> tue_{false};
    std::thread fil_;
};

// ---------------------------------------------------------------------------
// Killed while writing

struct Bureau {
    Affichage affichage;
    Dossier maison;
    std::map<std::string, std::string> env = environnement(affichage.nom(), maison.chemin());
    std::filesystem::path donnees = maison.chemin() / "donnees/localhost.windows";

    bool geometrie_est(unsigned long fenetre, Geometrie voulue) {
        return patienter(
            [&] {
                auto g = geometrie(affichage.nom(), fenetre);
                return g && g->x == voulue.x && g->y == voulue.y && g->largeur == voulue.largeur &&
                       g->hauteur == voulue.hauteur;
            },
            20s);
    }
};

// Watching the program's opens needs root; the program runs as the ordinary user.
BRAMOLET_EN_RACINE(Interruption, AKillDuringTheWindowStateSaveLeavesTheOldFileAndTheNextStartUsesIt);
TEST(Interruption, AKillDuringTheWindowStateSaveLeavesTheOldFileAndTheNextStartUsesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "holding the program inside its write needs CAP_SYS_ADMIN";
    Bureau b;
    const auto fichier = b.donnees / ".window-state.json";
    const std::string ancien = R"({"principale":{"width":1000,"height":700,"x":100,"y":50,"prev_x":100,"prev_y":50,)"
                               R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
    ecrire(fichier, ancien);
    {
        Processus programme(comme_utilisateur_ordinaire({binaire()}, {b.maison.chemin()}), b.env);
        const auto fenetre = chercher_fenetre(b.affichage.nom(), "Bramolet", 60s);
        ASSERT_TRUE(fenetre);
        ASSERT_TRUE(b.geometrie_est(*fenetre, {100, 50, 1000, 700})) << "the saved state was not applied";
        executer({"xdotool", "windowsize", std::to_string(*fenetre), "900", "600"}, x_env(b.affichage.nom()));
        ASSERT_TRUE(b.geometrie_est(*fenetre, {100, 50, 900, 600}));

        TueurALOuverture tueur(b.donnees, ".window-state.json.", programme.pid());
        ASSERT_TRUE(tueur.disponible()) << std::strerror(errno);
        demander_fermeture(b.affichage.nom(), *fenetre);
        demander_fermeture(b.affichage.nom(), *fenetre);
        ASSERT_TRUE(tueur.a_tue(30s)) << "the program never began to write its state";
        EXPECT_EQ(programme.attendre(20s), std::optional<int>(128 + SIGKILL));
    }
    // Killed inside the write: the temporary file was made, the old file stays whole.
    EXPECT_EQ(restes(b.donnees, ".window-state.json"), 1u);
    EXPECT_EQ(lire(fichier), ancien);

    Processus suivant(comme_utilisateur_ordinaire({binaire()}, {b.maison.chemin()}), b.env);
    const auto fenetre = chercher_fenetre(b.affichage.nom(), "Bramolet", 60s);
    ASSERT_TRUE(fenetre) << "the next start did not show its window";
    EXPECT_TRUE(b.geometrie_est(*fenetre, {100, 50, 1000, 700}));
    // The state was read at start: what the killed write left went with it.
    EXPECT_EQ(restes(b.donnees, ".window-state.json"), 0u);
    EXPECT_EQ(fenetres_de(b.affichage.nom(), suivant.pid()), std::vector<std::string>{"Bramolet"})
        << "the next start shows something besides its window";
    demander_fermeture(b.affichage.nom(), *fenetre);
    demander_fermeture(b.affichage.nom(), *fenetre);
    ASSERT_EQ(suivant.attendre(30s), std::optional<int>(0));
    const auto etat = json::parse(lire(fichier), nullptr, false);
    ASSERT_TRUE(etat.is_object()) << lire(fichier);
    EXPECT_EQ(etat["principale"]["width"], 1000);
}

const std::string titre_question = "Mise à jour de Bramolet";

// A private program file (an update replaces it), a private home, and the
// demo site with its update area in the given mode.
using Scene = SceneMiseAJour;

BRAMOLET_EN_RACINE(Interruption, AKillDuringThePostponementWriteLeavesTheOldRecordAndTheNextStartAsksAgain);
TEST(Interruption, AKillDuringThePostponementWriteLeavesTheOldRecordAndTheNextStartAsksAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "holding the program inside its write needs CAP_SYS_ADMIN";
    Scene s("disponible");
    const std::string ancien = R"({"jusqua":1,"version":"1.4.0"})"; // long over
    ecrire(s.record, ancien);
    {
        auto programme = s.lancer_comme_utilisateur_ordinaire();
        const auto question = s.fenetre(titre_question);
        ASSERT_TRUE(question) << "an expired postponement must not silence the question";
        TueurALOuverture tueur(s.donnees, "mise-a-jour-reportee.json.", programme.pid());
        ASSERT_TRUE(tueur.disponible()) << std::strerror(errno);
        s.touche(*question, "Escape"); // "Plus tard"
        ASSERT_TRUE(tueur.a_tue(30s)) << "the program never began to write its record";
        EXPECT_EQ(programme.attendre(20s), std::optional<int>(128 + SIGKILL));
    }
    EXPECT_EQ(lire(s.record), ancien);
    EXPECT_EQ(restes(s.donnees, "mise-a-jour-reportee.json"), 1u);

    const auto avant = std::chrono::system_clock::now();
    auto suivant = s.lancer_comme_utilisateur_ordinaire();
    ASSERT_TRUE(s.fenetre("Bramolet")) << "the next start did not show its window";
    const auto question = s.fenetre(titre_question);
    ASSERT_TRUE(question) << "the old record is still over: the question comes again";
    // The record was read before the question: what the killed write left went first.
    EXPECT_EQ(restes(s.donnees, "mise-a-jour-reportee.json"), 0u);
    s.touche(*question, "Escape");
    ASSERT_TRUE(patienter([&] { return lire(s.record) != ancien && lire(s.record).ends_with("}"); }, 20s));
    const auto record = json::parse(lire(s.record), nullptr, false);
    ASSERT_TRUE(record.is_object()) << lire(s.record);
    EXPECT_EQ(record["version"], "1.4.0");
    EXPECT_GE(record["jusqua"].get<long long>(),
              std::chrono::duration_cast<std::chrono::seconds>(avant.time_since_epoch()).count() + 86400 - 1);
    EXPECT_TRUE(suivant.vivant());
}

// ---------------------------------------------------------------------------
// A faulty update server

struct CasPanne {
    const char *nom;
    const char *mode;
    std::chrono::seconds attente_dialogue; // a stall lasts the program's 60 s
    bool surveiller_memoire;
};

std::ostream &operator<<(std::ostream &os, const CasPanne &c) {
    return os << c.nom;
}

class ServeurEnPanne : public ::testing::TestWithParam<CasPanne> {};

TEST_P(ServeurEnPanne, ShowsTheFailureGivesThePageBackAndWritesNothing) {
    const auto cas = GetParam();
    Scene s(cas.mode);
    const auto ancien = lire(s.executable);
    auto programme = s.lancer();
    ASSERT_TRUE(s.fenetre("Bramolet"));
    const auto question = s.fenetre(titre_question);
    ASSERT_TRUE(question);
    ASSERT_TRUE(s.rapport({{"observe_avis", true}})) << "the site's page is up";
    const auto base = rss(programme.pid());
    s.touche(*question, "Return"); // "Installer"
    ASSERT_TRUE(s.disparue(*question));
    ASSERT_TRUE(s.rapport({{"avis_mise_a_jour", true}, {"inerte", true}}));

    // While the package comes, the program's memory is watched.
    std::uint64_t pic = base;
    std::optional<unsigned long> echec;
    ASSERT_TRUE(patienter(
        [&] {
            pic = std::max(pic, rss(programme.pid()));
            echec = s.fenetre(titre_question, 0ms);
            return echec.has_value();
        },
        cas.attente_dialogue))
        << "no failure dialog";
    EXPECT_TRUE(s.rapport({{"avis_mise_a_jour", false}, {"inerte", false}}, 10s)) << "the page is usable again";
    EXPECT_TRUE(s.fenetre("Bramolet", 10s)) << "the title is restored";
    EXPECT_EQ(lire(s.executable), ancien) << "nothing was installed";
    EXPECT_EQ(s.dossier_du_programme(), std::vector<std::string>{"bramolet"}) << "nothing was left for the installer";
    if (cas.surveiller_memoire) {
        constexpr std::uint64_t Mio = 1 << 20;
        // The endless body did stream (a positive sign), up to the program's
        // 1 GiB ceiling and no further, and went with the failure.
        EXPECT_GT(pic, base + 256 * Mio) << "the body hardly streamed";
        EXPECT_LT(pic, base + 1536 * Mio) << "memory grew past the ceiling";
        EXPECT_TRUE(patienter([&] { return rss(programme.pid()) < base + 256 * Mio; }, 10s))
            << "the refused body was kept: " << rss(programme.pid()) / Mio << " MiB";
    }
    s.touche(*echec, "Return");
    EXPECT_TRUE(s.disparue(*echec));
    EXPECT_TRUE(programme.vivant());
}

INSTANTIATE_TEST_SUITE_P(Cas, ServeurEnPanne,
                         ::testing::Values(CasPanne{"coupe_a_moitie", "moitie", 90s, false},
                                           CasPanne{"muet", "muet", 150s, false},
                                           CasPanne{"plus_que_sa_longueur", "trop-long", 90s, false},
                                           CasPanne{"sans_fin", "sans-fin", 240s, true}),
                         [](const auto &info) { return std::string(info.param.nom); });

// ---------------------------------------------------------------------------
// A slow site: the start page waits 8000 ms for the probe's headers

struct CasLent {
    const char *nom;
    int ms;      // when the site sends the probe's headers
    bool ouvert; // whether the start page counts that as an answer
};

std::ostream &operator<<(std::ostream &os, const CasLent &c) {
    return os << c.nom;
}

class SiteLent : public ::testing::TestWithParam<CasLent> {};

TEST_P(SiteLent, TheStartPageCountsTheAnswerOnlyWithinItsLimit) {
    const auto cas = GetParam();
    SiteDemo demo("lent&ms=" + std::to_string(cas.ms));
    Affichage affichage;
    Dossier maison;
    Processus programme({binaire()}, environnement(affichage.nom(), maison.chemin()));
    if (cas.ouvert) {
        // The answer came in time: the site opens after that one probe.
        ASSERT_TRUE(patienter([&] { return demo.compter("/", "navigate") > 0; }, 60s)) << demo.requetes().dump(1);
        EXPECT_EQ(demo.compter("/api/sante", "cors"), 1u);
        EXPECT_EQ(demo.compter("/api/sante", "no-cors"), 0u) << "the first probe was given up";
    } else {
        // Too late: the first probe counts as no answer, the page asks again
        // without cors (as late: no answer either), waits, and tries again.
        ASSERT_TRUE(patienter([&] { return demo.compter("/api/sante", "cors") >= 2; }, 90s)) << demo.requetes().dump(1);
        EXPECT_GE(demo.compter("/api/sante", "no-cors"), 1u);
        EXPECT_EQ(demo.compter("/", "navigate"), 0u) << "a late answer opened the site";
    }
    EXPECT_TRUE(programme.vivant());
}

// The site can only hold its answer from the moment the request reaches it;
// the page's 8000 ms run from the moment it starts the request, before the
// connection is made. That lead only makes a late answer later, so 8100 ms
// stays late by construction; but it eats into an early answer's margin, and
// on a busy 2-core machine it was measured at up to 0.38 s (an answer held
// 7900 ms then came 8.28 s after the page's start and was given up). The
// early case therefore holds its answer 7000 ms: 1 s under the limit.
INSTANTIATE_TEST_SUITE_P(Delais, SiteLent,
                         ::testing::Values(CasLent{"avant_la_limite", 7000, true}, CasLent{"juste_apres", 8100, false}),
                         [](const auto &info) { return std::string(info.param.nom); });

} // namespace
