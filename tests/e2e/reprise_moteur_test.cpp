// The site lost in the middle of a session, and the page's process dying:
// the real engine in this process and the demo site, stopped and started
// again, or the web process killed as a crash would end it.

#include "moteur.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <unistd.h>

using namespace bramolet;
using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr const char *site = "https://localhost:8443/";
const std::string page_touches = std::string(site) + "test/touches";

// The site's home page, as the start page opens it.
struct Session {
    SiteDemo demo{"up"};
    Moteur m;
    Session() {
        if (!m.charge(site, 20000)) throw std::runtime_error("the site did not open");
    }
    // What the start page says while it waits, once it says it.
    std::optional<std::string> attente(int delai_ms = 20000) {
        json titre;
        const bool dit = m.jusqua(
            [&] {
                titre = m.eval("return document.body && document.body.classList.contains('sans-reseau') ? "
                               "document.getElementById('titre-attente').textContent : null");
                return titre.is_string();
            },
            delai_ms);
        if (!dit) return std::nullopt;
        return titre.get<std::string>();
    }
};

// The processes that this test process started, whatever they run under.
std::vector<pid_t> descendants() {
    std::map<pid_t, pid_t> parent;
    for (const auto &entree : std::filesystem::directory_iterator("/proc")) {
        const std::string nom = entree.path().filename();
        if (nom.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entree.path() / "stat");
        std::string ligne;
        if (!std::getline(stat, ligne)) continue;
        const auto fin = ligne.rfind(')');
        if (fin == std::string::npos) continue;
        std::istringstream reste(ligne.substr(fin + 2));
        char etat = 0;
        pid_t ppid = 0;
        reste >> etat >> ppid;
        parent[std::stoi(nom)] = ppid;
    }
    std::vector<pid_t> trouves;
    for (const auto &[pid, ppid] : parent)
        for (pid_t p = ppid; p > 1; p = parent.contains(p) ? parent[p] : 0)
            if (p == ::getpid()) {
                trouves.push_back(pid);
                break;
            }
    return trouves;
}

// The processes that run pages (the page's, and any the engine keeps for
// an earlier origin), killed as a crash ends them (the engine catches
// SIGSEGV for its own use: SIGKILL stands for the crash).
bool tuer_les_processus_des_pages() {
    bool tue = false;
    for (const pid_t pid : descendants()) {
        std::ifstream commande("/proc/" + std::to_string(pid) + "/comm");
        std::string nom;
        std::getline(commande, nom);
        if (nom.starts_with("WebKitWebProces")) tue = ::kill(pid, SIGKILL) == 0 || tue;
    }
    return tue;
}

TEST(SitePerdu, TheStartPageWaitsInFrenchThenReturnsWhereTheUserWasGoing) {
    Session s;
    s.demo.arreter();
    (void)s.m.eval("location.href = " + json(page_touches).dump());
    const auto titre = s.attente();
    ASSERT_TRUE(titre) << "now at " << s.m.adresse();
    EXPECT_EQ(*titre, "Pas de connexion à Internet");
    EXPECT_TRUE(s.m.adresse().starts_with("bramolet://localhost/index.html?retour=")) << s.m.adresse();
    s.demo.reprendre();
    EXPECT_TRUE(s.m.charge(page_touches, 30000)) << "now at " << s.m.adresse();
}

TEST(SitePerdu, AReloadOfTheSitesPageWaitsToo) {
    Session s;
    ASSERT_TRUE(s.m.eval("location.href = " + json(page_touches).dump()).is_null());
    ASSERT_TRUE(s.m.charge(page_touches));
    s.demo.arreter();
    (void)s.m.eval("location.reload()");
    ASSERT_TRUE(s.attente());
    s.demo.reprendre();
    EXPECT_TRUE(s.m.charge(page_touches, 30000)) << "now at " << s.m.adresse();
}

TEST(SitePerdu, OneCloseRequestQuitsFromTheWaitingPage) {
    Session s;
    s.demo.arreter();
    (void)s.m.eval("location.href = " + json(page_touches).dump());
    ASSERT_TRUE(s.attente());
    const auto fenetre = chercher_fenetre(s.m.affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre);
    demander_fermeture(s.m.affichage.nom(), *fenetre);
    EXPECT_TRUE(s.m.jusqua([&] { return s.m.sortie_demandee().has_value(); }, 20000));
    EXPECT_EQ(s.m.sortie_demandee(), std::optional<int>(0));
}

TEST(PageArretee, ACrashReloadsThePageOnceThenTheStartPageSaysSo) {
    Session s;
    (void)s.m.eval("location.href = " + json(page_touches).dump());
    ASSERT_TRUE(s.m.charge(page_touches));
    // A mark that only this document holds.
    ASSERT_TRUE(s.m.eval("window.marque = 1; return window.marque") == 1);
    ASSERT_TRUE(tuer_les_processus_des_pages());
    ASSERT_TRUE(s.m.jusqua(
        [&] {
            return s.m.eval("return [location.href, document.readyState, window.marque]") ==
                   json{page_touches, "complete", nullptr};
        },
        20000))
        << "now at " << s.m.adresse();
    ASSERT_TRUE(tuer_les_processus_des_pages());
    const auto titre = s.attente();
    ASSERT_TRUE(titre) << "now at " << s.m.adresse();
    EXPECT_EQ(*titre, "La page s'est arrêtée");
    // The user's "Réessayer" opens the page again.
    (void)s.m.eval("document.getElementById('reessayer').click()");
    EXPECT_TRUE(s.m.charge(page_touches, 30000)) << "now at " << s.m.adresse();
}

} // namespace
