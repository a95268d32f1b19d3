/*
 * Starts and stops what the end-to-end tests run outside their own code: child processes, virtual
 * screens and the tools that act on windows. Processus forks a command, gathers its output and
 * kills its group when destroyed; executer wraps it for commands that run to their end. Affichage
 * brings up Xvfb and, if asked, a window manager, and its display name is what the window helpers
 * pass to xdotool or to the Python scripts. Those helpers therefore need a live Affichage, and
 * waiting and reading output go together, because a child with a full pipe would never finish.
 */
#include "outils.hpp"

#include <set>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

extern char **environ;

namespace bramolet::essais {

namespace {

// A static inside a function is built at the first call, so tests can be registered while other
// files' globals are still being initialized, in any order.
std::set<std::string> &tests_en_racine() {
    static std::set<std::string> noms;
    return noms;
}

} // namespace

// The constant result lets a call initialize a variable, which is how it can run before main.
bool en_racine(const char *suite, const char *nom) {
    tests_en_racine().insert(std::string(suite) + "." + nom);
    return true;
}

// Matches one full name, "Suite.Test"; a filter with a wildcard or several names is not found.
bool garde_la_racine(const std::string &filtre) {
    return tests_en_racine().contains(filtre);
}

// Hands the folders over, then returns the command wrapped in setpriv without running it. Changing
// owners takes root's rights.
std::vector<std::string> comme_utilisateur_ordinaire(std::vector<std::string> args,
                                                     const std::vector<std::filesystem::path> &dossiers) {
    for (const auto &dossier : dossiers) {
        if (::chown(dossier.c_str(), uid_ordinaire, uid_ordinaire) != 0) throw std::runtime_error("chown");
        // lchown changes a symbolic link itself, not its target, which may lie outside the folder.
        // The iterator doesn't yield the folder itself, hence the separate chown before it.
        for (const auto &entree : std::filesystem::recursive_directory_iterator(dossier))
            if (::lchown(entree.path().c_str(), uid_ordinaire, uid_ordinaire) != 0) throw std::runtime_error("chown");
    }
    const std::string id = std::to_string(uid_ordinaire);
    // Clearing the groups drops the supplementary ones inherited from the caller; "--" keeps the
    // command's own options from being read by setpriv.
    args.insert(args.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
    return args;
}

Processus::Processus(std::vector<std::string> args, std::map<std::string, std::string> env,
                     std::optional<std::filesystem::path> repertoire, bool capturer) {
    std::vector<std::string> envs;
    // An empty map means "inherit everything"; any other map replaces the whole environment, so
    // PATH or DISPLAY must be in it if the child needs them.
    if (env.empty()) {
        for (char **e = environ; *e; ++e)
            envs.emplace_back(*e);
    } else {
        for (auto &[k, v] : env)
            envs.push_back(k + "=" + v);
    }
    // These arrays point into args and envs, so both must be complete first: a later push_back
    // could move the strings.
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int tube[2] = {-1, -1};
    // Close-on-exec drops both pipe ends in the child at exec; the copies dup2 puts on 1 and 2
    // don't carry the flag and stay open.
    if (capturer && pipe2(tube, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Nothing a test started outlives it, even when it is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A group of its own, numbered like the child, lets the destructor reach the child's
        // descendants too.
        setpgid(0, 0);
        if (capturer) {
            dup2(tube[1], 1);
            dup2(tube[1], 2);
        } else {
            // Without capture only standard output is discarded; errors still reach the test's own
            // log.
            int nul = open("/dev/null", O_WRONLY);
            dup2(nul, 1);
        }
        int entree = open("/dev/null", O_RDONLY);
        dup2(entree, 0);
        // _exit, since exit would run the parent's exit handlers and flush its buffers a second
        // time. 126 means the directory could not be entered, 127 that the command could not be
        // run.
        if (repertoire && chdir(repertoire->c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;
    if (capturer) {
        // The parent must drop its writing end, or reading would never reach the end of the
        // output. Non-blocking mode lets sortie() take what is there and return.
        close(tube[1]);
        sortie_fd_ = tube[0];
        fcntl(sortie_fd_, F_SETFL, O_NONBLOCK);
    }
}

Processus::Processus(Processus &&autre) noexcept
    : pid_(autre.pid_), sortie_fd_(autre.sortie_fd_), lu_(std::move(autre.lu_)), statut_(autre.statut_) {
    // The emptied source then neither kills the child nor closes the pipe when it is destroyed.
    autre.pid_ = -1;
    autre.sortie_fd_ = -1;
}

Processus::~Processus() {
    // A known status means the child has been reaped and its number may belong to another process,
    // so nothing is signalled. The second kill covers a child that has not yet created its group;
    // waitpid then removes the zombie.
    if (pid_ > 0 && !statut_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int s = 0;
        waitpid(pid_, &s, 0);
    }
    if (sortie_fd_ >= 0) close(sortie_fd_);
}

// Checks at least once, even with a zero delay, and remembers the status, since a child can be
// reaped only once. Nothing is returned if the child is still running when the time is up.
std::optional<int> Processus::attendre(std::chrono::milliseconds delai) {
    if (statut_) return statut_;
    const auto fin = std::chrono::steady_clock::now() + delai;
    for (;;) {
        int s = 0;
        const pid_t r = waitpid(pid_, &s, WNOHANG);
        if (r == pid_) {
            // Death by signal is reported as a shell does: SIGKILL, 9, gives 137.
            statut_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return statut_;
        }
        if (std::chrono::steady_clock::now() > fin) return std::nullopt;
        // Emptying the pipe while waiting keeps a talkative child from blocking on a full one.
        sortie();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Not a pure query: if the child has ended, this reaps it and stores its status.
bool Processus::vivant() {
    return !attendre(std::chrono::milliseconds(0));
}

void Processus::tuer(int signal) {
    // Signals the child alone, not its group.
    if (pid_ > 0 && !statut_) kill(pid_, signal);
}

// Returns everything captured since the start, not just what is new. Reading stops when nothing is
// waiting or when all writers have closed.
std::string Processus::sortie() {
    if (sortie_fd_ < 0) return lu_;
    char tampon[4096];
    for (;;) {
        const ssize_t n = read(sortie_fd_, tampon, sizeof tampon);
        if (n <= 0) break;
        lu_.append(tampon, static_cast<std::size_t>(n));
    }
    return lu_;
}

// The text may stand anywhere in the output, within a line or printed before this call.
bool Processus::attendre_ligne(const std::string &texte, std::chrono::milliseconds delai) {
    return patienter([&] { return sortie().find(texte) != std::string::npos; }, delai);
}

Affichage::Affichage(int largeur, int hauteur, bool gestionnaire) {
    // Xvfb picks a free display and tells which through -displayfd.
    int tube[2];
    // No close-on-exec here: Xvfb must inherit the writing end, whose number it gets on its
    // command line.
    if (pipe(tube) != 0) throw std::runtime_error("pipe");
    const std::string ecran = std::to_string(largeur) + "x" + std::to_string(hauteur) + "x24";
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(tube[0]);
        int nul = open("/dev/null", O_RDWR);
        dup2(nul, 0);
        dup2(nul, 1);
        dup2(nul, 2);
        const std::string fd = std::to_string(tube[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", ecran.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    // With this end closed, an Xvfb that dies early shows as end of file, and the loop stops at
    // once with no number.
    close(tube[1]);
    std::string numero;
    pollfd p{tube[0], POLLIN, 0};
    // The ten seconds apply to each byte, not to the whole. "99" and a newline give the display
    // ":99".
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(tube[0], &c, 1) != 1 || c == '\n') break;
        numero += c;
    }
    close(tube[0]);
    if (numero.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    nom_ = ":" + numero;
    xvfb_ = pid;
    if (gestionnaire) {
        const std::map<std::string, std::string> env{{"DISPLAY", nom_}, {"PATH", std::getenv("PATH")}};
        wm_.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, env);
        // Windows mapped before the manager has taken the screen would stay
        // unmanaged: wait until it says it owns it.
        int statut = -1;
        const std::string sortie = executer(
            {"/usr/bin/python3", (dossier_source() / "tests/e2e/gestionnaire.py").string(), "30"}, env, &statut);
        if (statut != 0) {
            // The destructor doesn't run for an object whose constructor throws, so the server is
            // stopped here, after the manager that depends on it.
            wm_.reset();
            kill(xvfb_, SIGKILL);
            waitpid(xvfb_, nullptr, 0);
            throw std::runtime_error("the window manager did not take the screen: " + sortie);
        }
    }
}

Affichage::~Affichage() {
    // The manager goes first, while its display still exists.
    wm_.reset();
    if (xvfb_ > 0) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
    }
}

// Standard output and errors come back mixed. After 60 seconds the status is -1, and the
// destructor of p kills the command on return.
std::string executer(const std::vector<std::string> &args, const std::map<std::string, std::string> &env, int *statut) {
    Processus p(args, env, {}, true);
    auto s = p.attendre(std::chrono::seconds(60));
    if (statut) *statut = s.value_or(-1);
    std::string sortie = p.sortie();
    return sortie;
}

std::map<std::string, std::string> environnement(const std::string &affichage, const std::filesystem::path &maison) {
    std::map<std::string, std::string> env{
        {"DISPLAY", affichage},
        {"HOME", maison.string()},
        {"XDG_DATA_HOME", (maison / "donnees").string()},
        {"XDG_CONFIG_HOME", (maison / "config").string()},
        {"XDG_CACHE_HOME", (maison / "cache").string()},
        {"XDG_RUNTIME_DIR", (maison / "execution").string()},
        {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
        // A French desktop, as users have it.
        {"LANG", "fr_FR.UTF-8"},
        {"NO_AT_BRIDGE", "1"},
        // No session bus: nothing may start one that outlives the test.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
    };
    // A sanitizer build's program reads its options, suppressions included,
    // from the test's own settings.
    for (const char *reglage : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char *valeur = std::getenv(reglage)) env[reglage] = valeur;
    for (const char *d : {"donnees", "config", "cache", "execution"})
        std::filesystem::create_directories(maison / d);
    // The XDG rules want the runtime directory open to its owner alone, mode 0700.
    std::filesystem::permissions(maison / "execution", std::filesystem::perms::owner_all);
    return env;
}

// Changes this process, for an engine running inside it, so it must come before the toolkit reads
// its settings. Variables outside the map keep their values.
void appliquer_environnement(const std::map<std::string, std::string> &env) {
    for (auto &[k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
}

std::optional<unsigned long> chercher_fenetre(const std::string &affichage, const std::string &titre,
                                              std::chrono::milliseconds delai) {
    std::optional<unsigned long> trouvee;
    patienter(
        [&] {
            int statut = 0;
            // The title goes into a regular expression: the anchors demand the whole title, and
            // characters such as "." or "(" keep their special meaning.
            const std::string sortie = executer({"xdotool", "search", "--onlyvisible", "--name", "^" + titre + "$"},
                                                {{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}}, &statut);
            if (statut != 0 || sortie.empty()) return false;
            // stoul stops at the first newline, so among several matches the first is taken.
            trouvee = std::stoul(sortie);
            return true;
        },
        delai);
    return trouvee;
}

// xdotool runs chained commands in order, so the keys are sent only once --sync has seen the focus
// arrive. No status is read: callers must check the effect.
void envoyer_touches(const std::string &affichage, unsigned long fenetre, const std::vector<std::string> &commande) {
    std::vector<std::string> args{"xdotool", "windowfocus", "--sync", std::to_string(fenetre)};
    args.insert(args.end(), commande.begin(), commande.end());
    executer(args, {{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}});
}

std::optional<Geometrie> cadre(const std::string &affichage, unsigned long fenetre) {
    int statut = -1;
    const std::string sortie =
        executer({"/usr/bin/python3", (dossier_source() / "tests/e2e/cadre.py").string(), std::to_string(fenetre)},
                 {{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}}, &statut);
    Geometrie g;
    // Anything but four leading integers counts as failure, including an error message, since
    // executer mixes it into the same text.
    if (statut != 0 || !(std::istringstream(sortie) >> g.x >> g.y >> g.largeur >> g.hauteur)) return std::nullopt;
    return g;
}

std::optional<Geometrie> geometrie(const std::string &affichage, unsigned long fenetre) {
    int statut = 0;
    const std::string sortie = executer({"xdotool", "getwindowgeometry", "--shell", std::to_string(fenetre)},
                                        {{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}}, &statut);
    if (statut != 0) return std::nullopt;
    Geometrie g;
    // A missing key gives -1, not an empty result. For "WIDTH=200" the number starts after the
    // key's five letters and the sign, and stoi stops at the line's end.
    auto valeur = [&](const char *cle) {
        auto i = sortie.find(std::string(cle) + "=");
        return i == std::string::npos ? -1 : std::stoi(sortie.substr(i + std::strlen(cle) + 1));
    };
    g.x = valeur("X");
    g.y = valeur("Y");
    g.largeur = valeur("WIDTH");
    g.hauteur = valeur("HEIGHT");
    return g;
}

void demander_fermeture(const std::string &affichage, unsigned long fenetre) {
    int statut = 0;
    const std::string sortie =
        executer({"/usr/bin/python3", (dossier_source() / "tests/e2e/fermer.py").string(), std::to_string(fenetre)},
                 {{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}}, &statut);
    // Success means the script reported no error, not that the window has gone; callers still have
    // to wait for that.
    if (statut != 0) throw std::runtime_error("the close request could not be sent: " + sortie);
}

// Fixed at compile time by a macro the build must define; the scripts and dist/ are found from
// here, whatever the current directory.
std::filesystem::path dossier_source() {
    return BRAMOLET_SOURCE_DIR;
}
std::filesystem::path dossier_construction() {
    return BRAMOLET_BINARY_DIR;
}

} // namespace bramolet::essais
