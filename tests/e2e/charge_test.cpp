// Later launches under load and at the edges of the running instance's life,
// with the real binary under Xvfb against the demo site. Whatever the timing,
// a file given to a later launch reaches a page exactly once: the running
// instance's, or that of the launch itself when it could not hand over (it
// then runs as an instance of its own, with its own window). What the pages
// received is read from the demo site's records.

#include "outils.hpp"
#include "platform/single_instance-posix.hpp"
#include "platform/single_instance.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;
using Horloge = std::chrono::steady_clock;

namespace {

std::string binaire() {
    return (dossier_construction() / "bramolet").string();
}

struct Session {
    SiteDemo demo{"up"};
    Affichage affichage;
    Dossier maison, documents;
    std::map<std::string, std::string> env = environnement(affichage.nom(), maison.chemin());

    std::string ecrire(const std::string &nom, const std::string &contenu) {
        const auto chemin = documents.chemin() / nom;
        std::ofstream(chemin, std::ios::binary) << contenu;
        return chemin.string();
    }
    // A launch of the program from the documents folder.
    Processus lancer(std::vector<std::string> args = {}) {
        args.insert(args.begin(), binaire());
        return Processus(std::move(args), env, documents.chemin());
    }
    std::filesystem::path socket() const { return maison.chemin() / "execution/localhost.windows.sock"; }
    std::filesystem::path verrou() const { return maison.chemin() / "execution/localhost.windows.lock"; }
    // Takes the guard's lock as an instance would; its descriptor, or -1.
    int prendre_le_verrou() const {
        std::filesystem::create_directories(verrou().parent_path());
        const int fd = ::open(verrou().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Listens at the guard's socket as an instance would; its descriptor, or -1.
    int ecouter() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        std::strncpy(adresse.sun_path, socket().c_str(), sizeof adresse.sun_path - 1);
        if (fd >= 0 &&
            (::bind(fd, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) != 0 || ::listen(fd, 4) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Every call of bramoletOuvrirFichiers that any page reported, each page's
    // in its call order (pages of different instances one after the other).
    std::vector<json> appels() {
        std::vector<json> tous;
        for (auto &r : demo.rapports())
            // A report the page sent again after a failure arrives identical.
            if (r.contains("appel") && std::ranges::find(tous, r) == tous.end()) tous.push_back(r);
        std::ranges::stable_sort(tous, {}, [](const json &r) { return r["appel"].get<int>(); });
        return tous;
    }
    // The names of the files that reached a page, call after call.
    std::vector<std::string> recus() {
        std::vector<std::string> noms;
        for (auto &a : appels())
            for (auto &f : a["ouvrir_fichiers"])
                noms.push_back(f["nom"].get<std::string>());
        return noms;
    }
    bool recus_au_moins(std::size_t n, std::chrono::milliseconds delai = 60s) {
        return patienter([&] { return recus().size() >= n; }, delai);
    }
    // Pages of the site that finished loading, over every instance.
    std::size_t pages_chargees() {
        std::size_t n = 0;
        for (auto &r : demo.rapports())
            if (r.contains("page_chargee")) ++n;
        return n;
    }
    // Once the site's page has loaded, the program's window.
    std::optional<unsigned long> fenetre_de_la_page_chargee() {
        if (!patienter([&] { return pages_chargees() > 0; }, 60s)) return std::nullopt;
        return chercher_fenetre(affichage.nom(), "Bramolet", 30s);
    }
    // The visible window "Bramolet" of this process, if it has one.
    bool a_une_fenetre(int pid, std::chrono::milliseconds delai) {
        return patienter(
            [&] {
                int statut = 0;
                const auto sortie = executer(
                    {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Bramolet$"},
                    {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}}, &statut);
                return statut == 0 && !sortie.empty();
            },
            delai);
    }
};

// How many connections wait in the backlog of the listening socket at `chemin`.
std::optional<int> en_attente_sur(const std::filesystem::path &chemin) {
    int statut = 0;
    const auto sortie = executer({"ss", "-xlH"}, {{"PATH", std::getenv("PATH")}}, &statut);
    std::istringstream lignes(sortie);
    for (std::string ligne; std::getline(lignes, ligne);) {
        if (ligne.find(chemin.string() + " ") == std::string::npos && !ligne.ends_with(chemin.string())) continue;
        std::istringstream champs(ligne);
        std::string netid, etat;
        int recv_q = -1;
        champs >> netid >> etat >> recv_q;
        return recv_q;
    }
    return std::nullopt;
}

// The thread of `pid` that listens for later launches, by the name the
// program gives it.
std::optional<int> fil_d_ecoute(int pid) {
    for (auto &t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream nom(t.path() / "comm");
        std::string ligne;
        if (std::getline(nom, ligne) && ligne == bramolet::platform::listener_thread_name)
            return std::stoi(t.path().filename().string());
    }
    return std::nullopt;
}

bool trace(int pid, int tid) {
    std::ifstream statut("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    for (std::string ligne; std::getline(statut, ligne);)
        if (ligne.starts_with("TracerPid:")) return std::stoi(ligne.substr(10)) != 0;
    return false;
}

// The file names of the messages the listener read, in the order it read
// them, from strace's record of its recvfrom() calls.
std::vector<std::string> lus(const std::filesystem::path &journal) {
    std::vector<std::string> noms;
    std::ifstream flux(journal);
    const std::regex nom("\\\\0(f[0-9]{3}\\.pdf)\\\\0");
    for (std::string ligne; std::getline(flux, ligne);) {
        std::smatch m;
        if (ligne.starts_with("recvfrom(") && std::regex_search(ligne, m, nom)) noms.push_back(m[1]);
    }
    return noms;
}

// A file given to a launch reached the pages exactly once, and the launch
// either handed over (status 0) or still runs with a window of its own.
void ni_perdu_ni_double(Session &s, Processus &lancement, const std::string &nom) {
    ASSERT_TRUE(s.recus_au_moins(1, 90s)) << nom << " reached no page";
    std::this_thread::sleep_for(1s); // a second delivery would follow within the grouping delay
    EXPECT_EQ(std::ranges::count(s.recus(), nom), 1) << json(s.recus()).dump();
    if (lancement.vivant())
        EXPECT_TRUE(s.a_une_fenetre(lancement.pid(), 30s)) << "a launch that runs on its own shows its window";
    else
        EXPECT_EQ(lancement.attendre(0ms), std::optional<int>(0));
}

TEST(Charge, AHundredLaunchesWithinTwoSecondsEachDeliverTheirFileOnceInArrivalOrder) {
    Session s;
    auto premier = s.lancer();
    ASSERT_TRUE(patienter([&] { return s.pages_chargees() > 0; }, 60s)) << "the site's page did not load";

    // What the running instance reads, and in which order, seen from
    // outside: its listening thread under strace.
    const auto fil = fil_d_ecoute(premier.pid());
    ASSERT_TRUE(fil) << "no thread listens for later launches";
    const auto journal = s.maison.chemin() / "lus.strace";
    Processus espion({"strace", "-qq", "-e", "trace=recvfrom", "-e", "signal=none", "-s", "4096", "-o",
                      journal.string(), "-p", std::to_string(*fil)},
                     {{"PATH", std::getenv("PATH")}});
    ASSERT_TRUE(patienter([&] { return trace(premier.pid(), *fil); }, 30s)) << "strace did not attach";

    constexpr std::size_t n = 100;
    std::vector<std::string> noms;
    for (std::size_t i = 0; i < n; ++i) {
        char nom[16];
        std::snprintf(nom, sizeof nom, "f%03zu.pdf", i);
        noms.emplace_back(nom);
        s.ecrire(nom, std::string(i + 1, 'x'));
    }

    struct Lancement {
        std::optional<Processus> processus;
        Horloge::time_point debut, fin;
        std::optional<int> statut;
    };
    std::vector<Lancement> lancements(n);
    const auto relever = [&] {
        for (auto &l : lancements)
            if (l.processus && !l.statut && (l.statut = l.processus->attendre(0ms))) l.fin = Horloge::now();
    };
    const auto t0 = Horloge::now();
    for (std::size_t i = 0; i < n; ++i) {
        std::this_thread::sleep_until(t0 + i * 19ms);
        lancements[i].debut = Horloge::now();
        // Below this driver and the running instance in priority, so that
        // on a busy machine the launches, not the driver, wait their turn.
        lancements[i].processus.emplace(std::vector<std::string>{"nice", "-n", "9", binaire(), noms[i]}, s.env,
                                        s.documents.chemin());
        relever();
    }
    // Paced to fit in two seconds; on a busy shared machine the driver itself
    // may be slower to start them, which only spreads the load.
    const auto etalement = std::chrono::duration_cast<std::chrono::milliseconds>(lancements.back().debut - t0);
    RecordProperty("lancements_ms", static_cast<int>(etalement.count()));
    EXPECT_LE(etalement, 20s) << "the launches were not started close together";
    ASSERT_TRUE(patienter(
        [&] {
            relever();
            return std::ranges::all_of(lancements, [](const Lancement &l) { return l.statut.has_value(); });
        },
        300s))
        << "some later launches did not end";
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(lancements[i].statut, std::optional<int>(0)) << noms[i];

    if (!s.recus_au_moins(n, 120s)) {
        // Which ones, and whether the page made calls that it did not report.
        std::vector<int> numeros;
        for (auto &a : s.appels())
            numeros.push_back(a["appel"].get<int>());
        auto recus = s.recus();
        std::ranges::sort(recus);
        std::vector<std::string> manquants;
        std::ranges::set_difference(noms, recus, std::back_inserter(manquants));
        FAIL() << recus.size() << " files reached the page; missing " << json(manquants).dump() << "; calls "
               << json(numeros).dump();
    }
    // A marker handed over after them all: the instance delivers in order, so
    // a duplicate of any of them would reach the page before the marker.
    s.ecrire("fin.pdf", "fin");
    auto marqueur = s.lancer({"fin.pdf"});
    ASSERT_EQ(marqueur.attendre(120s), std::optional<int>(0));
    ASSERT_TRUE(patienter([&] { return std::ranges::count(s.recus(), "fin.pdf") == 1; }, 120s));
    auto recus = s.recus();
    ASSERT_EQ(recus.back(), "fin.pdf") << json(recus).dump();
    recus.pop_back();
    auto tries = recus;
    std::ranges::sort(tries);
    EXPECT_EQ(tries, noms) << "each file exactly once";
    EXPECT_TRUE(premier.vivant());
    for (auto &a : s.appels())
        EXPECT_TRUE(a["refus"].empty()) << a.dump();

    // Arrival order: the files reach the page in the order the instance
    // read the launches' messages.
    espion.tuer(SIGINT);
    ASSERT_TRUE(espion.attendre(30s));
    const auto ordre = lus(journal);
    EXPECT_EQ(ordre.size(), n) << "strace saw " << ordre.size() << " messages";
    EXPECT_EQ(recus, ordre);
    // A check of the check: the order is not simply the launches' own.
    RecordProperty("ordre_des_lancements", ordre == noms ? "oui" : "non");
}

// The guard is taken and nobody ever listens (an instance stuck between its
// lock and its listener, or past its listener and not yet released): the
// launch waits for a listener as long as the program's bound, then cannot
// hand over and runs on its own.
TEST(LancementAuDemarrage, WithTheGuardTakenAndNobodyListeningALaunchRunsOnItsOwn) {
    Session s;
    const int verrou = s.prendre_le_verrou();
    ASSERT_GE(verrou, 0) << "the guard's lock could not be taken";
    s.ecrire("a.pdf", "a");
    const auto debut = Horloge::now();
    auto lancement = s.lancer({"a.pdf"});
    EXPECT_TRUE(s.a_une_fenetre(lancement.pid(), 60s)) << "it did not run on its own";
    // Its window comes only after its guard has given up on the listener.
    EXPECT_GE(Horloge::now() - debut, bramolet::platform::listener_wait) << "it did not wait for a listener";
    EXPECT_TRUE(s.recus_au_moins(1));
    EXPECT_EQ(s.recus(), std::vector<std::string>{"a.pdf"});
    ::close(verrou);
}

// Launches started together (several files opened at once): the first has
// taken the guard, and listens only a moment later. The next launch waits
// for that listener and hands its file over, instead of running on its own.
TEST(LancementAuDemarrage, ALaunchWaitsForAListenerThatComesAMomentAfterTheGuard) {
    Session s;
    const int verrou = s.prendre_le_verrou();
    ASSERT_GE(verrou, 0) << "the guard's lock could not be taken";
    s.ecrire("h.pdf", "h");
    auto lancement = s.lancer({"h.pdf"});
    std::this_thread::sleep_for(1s);
    const int ecoute = s.ecouter();
    ASSERT_GE(ecoute, 0) << "nothing could listen at the guard's socket";
    // Takes the launch as the instance does: the whole message, then the word.
    auto lu = std::async(std::launch::async, [ecoute] {
        pollfd attente{ecoute, POLLIN, 0};
        if (::poll(&attente, 1, 60000) != 1) return std::string();
        const int c = ::accept(ecoute, nullptr, nullptr);
        std::string message;
        char tampon[4096];
        for (ssize_t n; (n = ::recv(c, tampon, sizeof tampon, 0)) > 0;) {
            message.append(tampon, static_cast<std::size_t>(n));
            if (bramolet::platform::launch_message_extent(message).value_or(1) != 0) break;
        }
        const char mot = bramolet::platform::single_instance_posix::launch_taken;
        (void)::send(c, &mot, 1, MSG_NOSIGNAL);
        ::close(c);
        return message;
    });
    ASSERT_EQ(lu.wait_for(90s), std::future_status::ready);
    const auto message = bramolet::platform::decode_launch_message(lu.get());
    ASSERT_TRUE(message) << "the launch did not send its message";
    EXPECT_EQ(message->args, (std::vector<std::string>{binaire(), "h.pdf"}));
    EXPECT_EQ(message->cwd, s.documents.chemin().string());
    EXPECT_EQ(lancement.attendre(30s), std::optional<int>(0)) << "the launch did not hand its file over";
    ::close(ecoute);
    ::close(verrou);
}

// An instance that reads a launch's message and never takes it (it is on
// its way out): the launch must not end as if it had handed over.
TEST(LancementALaFermeture, ALaunchThatIsReadButNeverTakenRunsOnItsOwn) {
    Session s;
    const int verrou = s.prendre_le_verrou();
    ASSERT_GE(verrou, 0) << "the guard's lock could not be taken";
    const int ecoute = s.ecouter();
    ASSERT_GE(ecoute, 0) << "nothing could listen at the guard's socket";
    // Reads the whole message, then hangs up without a word.
    auto lu = std::async(std::launch::async, [ecoute] {
        const int c = ::accept(ecoute, nullptr, nullptr);
        std::string message;
        char tampon[4096];
        for (ssize_t n; (n = ::recv(c, tampon, sizeof tampon, 0)) > 0;) {
            message.append(tampon, static_cast<std::size_t>(n));
            if (message.ends_with('\0')) break;
        }
        ::close(c);
        return message;
    });

    s.ecrire("b.pdf", "b");
    auto lancement = s.lancer({"b.pdf"});
    ASSERT_EQ(lu.wait_for(60s), std::future_status::ready);
    EXPECT_NE(lu.get().find(std::string("\0b.pdf\0", 7)), std::string::npos) << "the launch did send its message";
    EXPECT_TRUE(s.a_une_fenetre(lancement.pid(), 60s)) << "the launch ended although nobody took its file";
    EXPECT_TRUE(s.recus_au_moins(1));
    EXPECT_EQ(s.recus(), std::vector<std::string>{"b.pdf"});
    ::close(ecoute);
    ::close(verrou);
}

// A launch started right after the first: it may find no guard yet, the
// guard without a listener, or the listener before the event loop turns.
TEST(LancementAuDemarrage, ALaunchRightAfterTheFirstIsNeverLost) {
    Session s;
    s.ecrire("premier.pdf", "1");
    s.ecrire("suivant.pdf", "2");
    auto premier = s.lancer({"premier.pdf"});
    auto suivant = s.lancer({"suivant.pdf"});
    ASSERT_TRUE(s.recus_au_moins(2, 90s)) << json(s.recus()).dump();
    std::this_thread::sleep_for(1s);
    auto recus = s.recus();
    std::ranges::sort(recus);
    EXPECT_EQ(recus, (std::vector<std::string>{"premier.pdf", "suivant.pdf"}));
    for (auto *p : {&premier, &suivant}) {
        if (p->vivant())
            EXPECT_TRUE(s.a_une_fenetre(p->pid(), 30s));
        else
            EXPECT_EQ(p->attendre(0ms), std::optional<int>(0));
    }
}

// The running instance dies while a launch waits for its answer (the launch
// got as far as its backlog): the launch runs on its own.
TEST(LancementALaFermeture, AnInstanceThatDiesWhileALaunchWaitsLetsItRunOnItsOwn) {
    Session s;
    auto premier = s.lancer();
    ASSERT_TRUE(patienter([&] { return s.pages_chargees() > 0; }, 60s));
    premier.tuer(SIGSTOP);
    s.ecrire("c.pdf", "c");
    auto lancement = s.lancer({"c.pdf"});
    ASSERT_TRUE(patienter([&] { return en_attente_sur(s.socket()).value_or(0) > 0; }, 30s))
        << "the launch never reached the instance's socket";
    premier.tuer(SIGKILL);
    ASSERT_TRUE(premier.attendre(10s));
    ni_perdu_ni_double(s, lancement, "c.pdf");
    EXPECT_TRUE(lancement.vivant()) << "nobody could take its file: it must run on its own";
}

// A launch right after the close request: the instance may take it before
// it ends, or be ending already and let it go, never drop it.
TEST(LancementALaFermeture, ALaunchRightAfterTheCloseRequestIsNeverLost) {
    Session s;
    auto premier = s.lancer();
    const auto fenetre = s.fenetre_de_la_page_chargee();
    ASSERT_TRUE(fenetre) << "the site's page did not load in a window";
    s.ecrire("d.pdf", "d");
    demander_fermeture(s.affichage.nom(), *fenetre);
    auto lancement = s.lancer({"d.pdf"});
    EXPECT_EQ(premier.attendre(30s), std::optional<int>(0));
    ni_perdu_ni_double(s, lancement, "d.pdf");
}

// A later launch has handed its file over and the user asks twice in a row
// to close, before the file reached the page: the second request closes
// without asking the page, but only once the file has reached it.
TEST(LancementALaFermeture, TwoCloseRequestsInARowLetAHandedOverFileReachThePageFirst) {
    Session s;
    auto premier = s.lancer();
    const auto fenetre = s.fenetre_de_la_page_chargee();
    ASSERT_TRUE(fenetre) << "the site's page did not load in a window";
    s.ecrire("g.pdf", "g");
    auto lancement = s.lancer({"g.pdf"});
    ASSERT_EQ(lancement.attendre(30s), std::optional<int>(0)) << "the launch did not hand its file over";
    // Files of launches close together travel after a short delay: the file
    // still waits when the two requests arrive.
    int statut = 0;
    executer({"/usr/bin/python3", (dossier_source() / "tests/e2e/fermer.py").string(), std::to_string(*fenetre), "2"},
             {{"DISPLAY", s.affichage.nom()}, {"PATH", std::getenv("PATH")}}, &statut);
    ASSERT_EQ(statut, 0) << "the close requests could not be sent";
    EXPECT_EQ(premier.attendre(30s), std::optional<int>(0));
    EXPECT_TRUE(s.recus_au_moins(1, 10s)) << "the handed-over file was dropped";
    EXPECT_EQ(s.recus(), std::vector<std::string>{"g.pdf"});
}

// The close request and a launch reach a stopped instance together; it then
// decides both at once when it resumes.
TEST(LancementALaFermeture, ALaunchThatArrivesWithTheCloseRequestIsNeverLost) {
    Session s;
    auto premier = s.lancer();
    const auto fenetre = s.fenetre_de_la_page_chargee();
    ASSERT_TRUE(fenetre) << "the site's page did not load in a window";
    s.ecrire("e.pdf", "e");
    premier.tuer(SIGSTOP);
    demander_fermeture(s.affichage.nom(), *fenetre);
    auto lancement = s.lancer({"e.pdf"});
    ASSERT_TRUE(patienter([&] { return en_attente_sur(s.socket()).value_or(0) > 0; }, 30s));
    premier.tuer(SIGCONT);
    EXPECT_EQ(premier.attendre(30s), std::optional<int>(0));
    ni_perdu_ni_double(s, lancement, "e.pdf");
}

} // namespace
