// The engine as the program sets it up: the web process runs confined, the
// program refuses to start where the confinement cannot, and views paint
// with the CPU on a software GL renderer (Xvfb's) unless told otherwise.

#include "moteur.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace t = bramolet::platform::test_hooks;

namespace {

// Parent of each process, from /proc.
std::map<int, int> parents() {
    std::map<int, int> parent;
    for (const auto &entree : fs::directory_iterator("/proc")) {
        const std::string nom = entree.path().filename();
        if (nom.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entree.path() / "stat");
        std::string ligne;
        if (!std::getline(stat, ligne)) continue;
        const auto fin = ligne.rfind(')'); // the command may hold spaces
        if (fin == std::string::npos) continue;
        std::istringstream reste(ligne.substr(fin + 2));
        char etat;
        int ppid;
        if (reste >> etat >> ppid) parent[std::stoi(nom)] = ppid;
    }
    return parent;
}

std::string commande(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
    std::string c;
    std::getline(f, c);
    return c;
}

// The web processes started under `racine`, however deep.
std::vector<int> processus_web(int racine) {
    const auto parent = parents();
    std::vector<int> trouves;
    for (const auto &[pid, _] : parent) {
        if (!commande(pid).starts_with("WebKitWebProces")) continue;
        for (int p = pid; p > 1 && parent.contains(p); p = parent.at(p))
            if (parent.at(p) == racine) {
                trouves.push_back(pid);
                break;
            }
    }
    return trouves;
}

std::string espace_montage(int pid) {
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt").string();
}

std::string espace_utilisateurs(int pid) {
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/user").string();
}

// The capabilities a process may use now, as /proc shows them.
std::string capacites(int pid) {
    std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
    for (std::string ligne; std::getline(statut, ligne);)
        if (ligne.starts_with("CapEff:")) return ligne.substr(ligne.find_first_not_of(" \t", 7));
    return "?";
}

TEST(Confinement, TheWebProcessSeesNoneOfTheUsersFiles) {
    unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    Moteur m;
    const fs::path maison = m.maison.chemin();
    // The program's own data (the site's cookies and storage, the window's
    // state) is the user's too; the engine keeps a folder of its own in it.
    const fs::path donnees = fs::path(std::getenv("XDG_DATA_HOME")) / m.app->config().identifier;
    const std::vector<fs::path> prives{maison / "secret.txt", maison / "Documents" / "releve.pdf",
                                       donnees / "etat-prive.json"};
    for (const fs::path &f : prives) {
        fs::create_directories(f.parent_path());
        std::ofstream(f) << "privé";
    }
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));

    const auto web = processus_web(getpid());
    ASSERT_EQ(web.size(), 1u);
    const int pid = web.front();
    EXPECT_NE(espace_montage(pid), espace_montage(getpid()));
    // As users run it (this test runs as an ordinary user): a user namespace
    // of its own, and no right left to use.
    EXPECT_NE(geteuid(), 0u);
    EXPECT_NE(espace_utilisateurs(pid), espace_utilisateurs(getpid()));
    EXPECT_EQ(capacites(pid), "0000000000000000");

    const fs::path racine = "/proc/" + std::to_string(pid) + "/root";
    // What pages need is there, so a path that is missing is hidden, not unreadable.
    EXPECT_TRUE(fs::exists(racine / "usr/share/fonts")) << racine;
    for (const fs::path &prive : prives) {
        EXPECT_TRUE(fs::exists(prive)); // from here it is
        EXPECT_FALSE(fs::exists(racine / prive.relative_path())) << prive;
    }
    EXPECT_FALSE(fs::exists(racine / (maison / "Documents").relative_path()));
}

struct CasCache {
    const char *nom;
    bool variable; // the user sets XDG_CACHE_HOME; otherwise ~/.cache
};

std::ostream &operator<<(std::ostream &os, const CasCache &c) {
    return os << c.nom;
}

class CacheUtilisateur : public testing::TestWithParam<CasCache> {};

// The engine lends the web process the cache folder read-write. The user's
// holds other programs' caches and the thumbnails of the user's files, and
// the program's own folder holds the compiled navigation rules: the web
// process gets a folder of the program's processes instead, and what the
// program starts gets the user's variable back as it was.
TEST_P(CacheUtilisateur, IsHiddenFromTheWebProcessAndGivenBackToWhatTheProgramStarts) {
    const CasCache &cas = GetParam();
    unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    Moteur m(1920, 1080, {}, mise_en_place, false, {},
             cas.variable ? Moteur::Variables{} : Moteur::Variables{{"XDG_CACHE_HOME", std::nullopt}});
    const fs::path cache = m.maison.chemin() / (cas.variable ? "cache" : ".cache");
    const fs::path programme = cache / m.app->config().identifier;
    const fs::path propre = programme / "moteur";
    // The program took its processes' folder before the toolkit started.
    ASSERT_NE(std::getenv("XDG_CACHE_HOME"), nullptr);
    EXPECT_EQ(fs::path(std::getenv("XDG_CACHE_HOME")), propre);

    const fs::path vignette = cache / "thumbnails/large/0f3a.png";
    fs::create_directories(vignette.parent_path());
    std::ofstream(vignette) << "privé";
    ASSERT_TRUE(m.charge("bramolet://localhost/index.html"));
    // The web process laid the page out.
    EXPECT_EQ(m.eval("const r = document.querySelector('main').getBoundingClientRect();"
                     "return r.width > 0 && r.height > 0 && document.readyState === 'complete'"),
              true);

    const auto web = processus_web(getpid());
    ASSERT_EQ(web.size(), 1u);
    const fs::path racine = "/proc/" + std::to_string(web.front()) + "/root";
    // The processes' folder is lent: the view into the web process works.
    EXPECT_TRUE(fs::is_directory(racine / propre.relative_path())) << propre;
    const fs::path regles = programme / "content-rules";
    for (const fs::path &cache_prive : {vignette, regles}) {
        EXPECT_TRUE(fs::exists(cache_prive)) << cache_prive; // from here it is
        EXPECT_FALSE(fs::exists(racine / cache_prive.relative_path())) << cache_prive;
    }
    EXPECT_FALSE(fs::exists(racine / cache.relative_path() / "thumbnails"));

    // This process (the program's) maps nothing that the web process could
    // have written: its compiled shaders live beside the lent folder.
    std::ifstream cartes("/proc/self/maps");
    for (std::string ligne; std::getline(cartes, ligne);)
        EXPECT_EQ(ligne.find(propre.string()), std::string::npos) << ligne;
    EXPECT_FALSE(fs::exists(propre / "mesa_shader_cache"));
    EXPECT_FALSE(fs::exists(racine / (programme / "interface").relative_path()));

    // The default handler is the user's program, started as the user would.
    ASSERT_TRUE(m.marqueur());
    EXPECT_EQ(m.variable_recue("https://example.org/marqueur-1"),
              cas.variable ? "XDG_CACHE_HOME=" + cache.string() : std::string("XDG_CACHE_HOME unset"));
}

INSTANTIATE_TEST_SUITE_P(Cas, CacheUtilisateur,
                         testing::Values(CasCache{"xdg_cache_home_set", true}, CasCache{"xdg_cache_home_unset", false}),
                         bramolet::support::NamedBy<&CasCache::nom>{});

// The start-up report is dismissed as a user would, and the program then
// ends with status 1.
void rapport_congedie_termine_par_1(Affichage &affichage, unsigned long rapport, Processus &p) {
    executer({"xdotool", "windowfocus", "--sync", std::to_string(rapport), "key", "Return"},
             {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
    const auto statut = p.attendre(20s);
    ASSERT_TRUE(statut) << p.sortie();
    EXPECT_EQ(*statut, 1) << p.sortie();
}

// Where no user namespace may be made, the engine's launcher fails and the
// engine would abort at the first page: the program shows its start-up
// report instead, and ends with status 1 once it is dismissed.
BRAMOLET_EN_RACINE(Confinement, WithoutUserNamespacesTheProgramRefusesToStart);
TEST(Confinement, WithoutUserNamespacesTheProgramRefusesToStart) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to map a second user";
    Affichage affichage;
    Dossier maison;
    auto env = environnement(affichage.nom(), maison.chemin());
    for (const auto &entree : fs::recursive_directory_iterator(maison.chemin()))
        ASSERT_EQ(chown(entree.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(maison.chemin().c_str(), 65534, 65534), 0);
    Processus p({(dossier_source() / "tests/e2e/sans_espaces_utilisateur.py").string(),
                 (dossier_construction() / "bramolet").string()},
                env, std::nullopt, true);
    const auto rapport = chercher_fenetre(affichage.nom(), "Bramolet", 30s);
    if (!rapport) {
        const auto fin = p.attendre(1s);
        if (fin == 77) GTEST_SKIP() << "no user namespace could be set up here";
        FAIL() << "no report; status " << (fin ? std::to_string(*fin) : "running") << "\n" << p.sortie();
    }
    EXPECT_TRUE(processus_web(p.pid()).empty());
    rapport_congedie_termine_par_1(affichage, *rapport, p);
}

// The launcher itself missing or not runnable (here a device in its place,
// in a mount namespace of the program's own) is refused the same way.
BRAMOLET_EN_RACINE(Confinement, WithoutARunnableLauncherTheProgramRefusesToStart);
TEST(Confinement, WithoutARunnableLauncherTheProgramRefusesToStart) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount over the launcher";
    Affichage affichage;
    Dossier maison;
    auto env = environnement(affichage.nom(), maison.chemin());
    std::vector<std::string> args{"unshare",
                                  "--mount",
                                  "--propagation",
                                  "private",
                                  "sh",
                                  "-c",
                                  "mount --bind /dev/null /usr/bin/bwrap && exec \"$@\"",
                                  "sh"};
    for (auto &a : comme_utilisateur_ordinaire({(dossier_construction() / "bramolet").string()}, {maison.chemin()}))
        args.push_back(std::move(a));
    Processus p(std::move(args), env, std::nullopt, true);
    const auto rapport = chercher_fenetre(affichage.nom(), "Bramolet", 30s);
    ASSERT_TRUE(rapport) << "no report; " << p.sortie();
    EXPECT_TRUE(processus_web(p.pid()).empty());
    rapport_congedie_termine_par_1(affichage, *rapport, p);
}

// Started by root, the engine's launcher makes no user namespace and the web
// process would keep every right of the system: the program refuses to start
// the way it does when its sandbox cannot start.
BRAMOLET_EN_RACINE(Confinement, AsRootTheProgramRefusesToStart);
TEST(Confinement, AsRootTheProgramRefusesToStart) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start the program as root";
    Affichage affichage;
    Dossier maison;
    Processus p({(dossier_construction() / "bramolet").string()}, environnement(affichage.nom(), maison.chemin()),
                std::nullopt, true);
    const auto rapport = chercher_fenetre(affichage.nom(), "Bramolet", 30s);
    ASSERT_TRUE(rapport) << "no report; " << p.sortie();
    EXPECT_TRUE(processus_web(p.pid()).empty());
    rapport_congedie_termine_par_1(affichage, *rapport, p);
}

// A file where the processes' cache folder goes: the engine's launcher would
// fail on it and the engine abort without a word at the first page. The
// program names the folder in its start-up report instead.
TEST(Confinement, ACacheFolderThatCannotBeMadeIsReportedAtStart) {
    Affichage affichage;
    Dossier maison;
    auto env = environnement(affichage.nom(), maison.chemin());
    const fs::path propre = fs::path(env.at("XDG_CACHE_HOME")) / "localhost.windows/moteur";
    fs::create_directories(propre.parent_path());
    std::ofstream(propre) << "pas un dossier";
    Processus p({(dossier_construction() / "bramolet").string()}, env, std::nullopt, true);
    const auto rapport = chercher_fenetre(affichage.nom(), "Bramolet", 30s);
    ASSERT_TRUE(rapport) << p.sortie();
    EXPECT_TRUE(processus_web(p.pid()).empty());
    rapport_congedie_termine_par_1(affichage, *rapport, p);
    EXPECT_TRUE(fs::is_regular_file(propre)) << "the user's file stays";
}

struct CasRendu {
    const char *nom;
    const char *variable; // nullptr: unset
    bool cpu;             // the view paints with the CPU
};

std::ostream &operator<<(std::ostream &os, const CasRendu &c) {
    return os << c.nom;
}

class Rendu : public testing::TestWithParam<CasRendu> {};

TEST_P(Rendu, PolicyOfTheMainView) {
    const CasRendu &cas = GetParam();
    if (cas.variable)
        setenv("BRAMOLET_RENDU", cas.variable, 1);
    else
        unsetenv("BRAMOLET_RENDU");
    Moteur m;
    ASSERT_TRUE(m.fenetre);
    const std::string politique = t::acceleration_policy(*m.fenetre);
    if (cas.cpu)
        EXPECT_EQ(politique, "never");
    else
        EXPECT_NE(politique, "never");
    EXPECT_NE(politique, "");
    // Either way the start page comes up.
    EXPECT_TRUE(m.charge("bramolet://localhost/index.html"));
    unsetenv("BRAMOLET_RENDU");
}

// Xvfb has Mesa's software renderer only: the probe alone picks the CPU.
INSTANTIATE_TEST_SUITE_P(Cas, Rendu,
                         testing::Values(CasRendu{"software GL probed", nullptr, true},
                                         CasRendu{"forced cpu", "cpu", true}, CasRendu{"forced gpu", "gpu", false},
                                         CasRendu{"unknown value probes", "auto", true}),
                         bramolet::support::NamedBy<&CasRendu::nom>{});

} // namespace
