// Updates with the real binary under Xvfb against the demo site: the dev
// build (1.3.1) is offered 1.4.0, the test answers the question as the user
// would, and watches the page, the titles, the program file and the site.

#include "scene_mise_a_jour.hpp"
#include "site_demo.hpp"

#include "configuration_generee.hpp"
#include "updates/mise_a_jour.hpp"
#include "updates/retour.hpp"
#include "updates/updater.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <iterator>
#include <regex>

#include <csignal>

#include <unistd.h>

using namespace bramolet;
using namespace bramolet::mises_a_jour;
using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string titre_question = "Mise à jour de Bramolet";
const std::string titre_installation = "Bramolet — installation de la mise à jour…";

std::string lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

// A private display, home and program file (the update replaces it), and the
// demo site with its update area in the given mode.
using Scene = SceneMiseAJour;

// The processes running `programme`, apart from `sauf`.
std::vector<int> copies_du_programme(const std::filesystem::path &programme, int sauf) {
    std::vector<int> trouves;
    for (const auto &entree : std::filesystem::directory_iterator("/proc")) {
        const std::string nom = entree.path().filename();
        if (nom.find_first_not_of("0123456789") != std::string::npos || std::stoi(nom) == sauf) continue;
        std::error_code erreur;
        if (std::filesystem::read_symlink(entree.path() / "exe", erreur) == programme)
            trouves.push_back(std::stoi(nom));
    }
    return trouves;
}

// A variable as the process received it when it started (what it changed
// since is not in /proc); nullopt when it had none.
std::optional<std::string> variable_au_lancement(int pid, const std::string &nom) {
    std::istringstream environ(lire("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entree; std::getline(environ, entree, '\0');)
        if (entree.starts_with(nom + "=")) return entree.substr(nom.size() + 1);
    return std::nullopt;
}

// Whether the process has a thread of that name. The update task names its
// thread before anything else and keeps it while a question waits for the
// user: once it is gone, the check was decided without asking anything.
bool tache_mise_a_jour_en_cours(int pid) {
    std::error_code erreur;
    const std::filesystem::directory_iterator fin;
    for (auto fil = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", erreur);
         !erreur && fil != fin; fil.increment(erreur)) {
        if (lire(fil->path() / "comm") == std::string(nom_fil_mise_a_jour) + "\n") return true;
    }
    return false;
}

const std::string manifeste = "/telechargements/windows/latest.json";
const std::string paquet = "/telechargements/linux/bramolet-1.4.0";

TEST(MiseAJour, InstallerTelechargeVerifieRemplaceEtRedemarreEn140) {
    Scene s("disponible");
    // A program only its owner may run, opened with a file: the new version
    // keeps those rights and does not deliver that file a second time.
    std::filesystem::permissions(s.executable, std::filesystem::perms(0700));
    const auto commande = s.maison.chemin() / "bon-de-commande.pdf";
    std::ofstream(commande) << "commande";
    auto programme = s.lancer({commande.string()});
    const auto principale = s.fenetre("Bramolet");
    ASSERT_TRUE(principale);
    const auto question = s.fenetre(titre_question);
    ASSERT_TRUE(question) << "the dev build (1.3.1) must be offered 1.4.0";
    EXPECT_EQ(s.requetes(manifeste, "bramolet-updater/1.3.1"), 1u);
    auto titres = s.titres();
    ASSERT_TRUE(titres.attendre_ligne("pret", 10s)) << titres.sortie();
    ASSERT_TRUE(s.rapport({{"observe_avis", true}})) << "the site's page is up";
    ASSERT_TRUE(patienter([&] { return s.livraisons("bon-de-commande.pdf") == 1; }, 30s)) << s.site.rapports().dump();
    s.touche(*question, "Return"); // "Installer"

    // The demo page consents, the notice covers it, the package comes down.
    EXPECT_TRUE(s.rapport({{"peut_quitter", true}, {"demande", false}}));
    EXPECT_TRUE(s.rapport({{"avis_mise_a_jour", true}, {"inerte", true}}));
    // The new program reports itself through its own update check.
    ASSERT_TRUE(patienter([&] { return s.requetes(manifeste, "bramolet-updater/1.4.0") == 1; }, 90s))
        << s.site.requetes().dump(1);
    EXPECT_EQ(s.requetes(paquet), 1u);
    EXPECT_EQ(lire(s.executable), lire(dossier_construction() / "mises-a-jour/bramolet-1.4.0"));
    EXPECT_TRUE(s.fenetre("Bramolet", 30s)) << "the restarted program shows its window";
    // Its start page loaded, the new version has shown that it starts: the
    // version it replaced and the record go.
    EXPECT_TRUE(patienter([&] { return s.dossier_du_programme() == std::vector<std::string>{"bramolet"}; }, 30s))
        << testing::PrintToString(s.dossier_du_programme());
    // It starts as the user started the first one, not with the folder that
    // the first one took for its own processes.
    const auto relance = copies_du_programme(s.executable, programme.pid());
    ASSERT_EQ(relance.size(), 1u);
    EXPECT_EQ(variable_au_lancement(relance.front(), "XDG_CACHE_HOME"), s.env.at("XDG_CACHE_HOME"));
    EXPECT_EQ(std::filesystem::status(s.executable).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0700));
    // A later launch's file reaches the new version's page after anything
    // that its own command line held.
    const auto repere = s.maison.chemin() / "repere.pdf";
    std::ofstream(repere) << "repere";
    auto suivant = s.lancer({repere.string()});
    EXPECT_EQ(suivant.attendre(20s), std::optional<int>(0));
    ASSERT_TRUE(patienter([&] { return s.livraisons("repere.pdf") == 1; }, 60s)) << s.site.rapports().dump();
    EXPECT_EQ(s.livraisons("bon-de-commande.pdf"), 1u);

    // Progress titles, at most one per whole percent, never after the
    // installation title. (The installation title lasts only until the
    // restart, a few milliseconds: a watcher on a loaded machine may read the
    // window after it has gone, so its presence is not required here.)
    const auto sortie = titres.sortie();
    std::vector<int> pourcentages;
    const std::regex progression("^Bramolet — mise à jour ([0-9]+) %$");
    std::istringstream lignes(sortie);
    bool installation = false;
    for (std::string ligne; std::getline(lignes, ligne);) {
        std::smatch m;
        if (std::regex_match(ligne, m, progression)) {
            EXPECT_FALSE(installation) << "progress after the installation title";
            pourcentages.push_back(std::stoi(m[1]));
        }
        if (ligne == titre_installation) installation = true;
    }
    ASSERT_FALSE(pourcentages.empty()) << sortie;
    EXPECT_LE(pourcentages.size(), 101u);
    EXPECT_TRUE(std::is_sorted(pourcentages.begin(), pourcentages.end()));
    EXPECT_LE(pourcentages.back(), 100);
    EXPECT_FALSE(std::filesystem::exists(s.record));
}

TEST(MiseAJour, PlusTardEcritLeRecordEtLeLancementSuivantNeDemandeRien) {
    Scene s("disponible");
    const auto avant = std::chrono::system_clock::now();
    {
        auto programme = s.lancer();
        const auto question = s.fenetre(titre_question);
        ASSERT_TRUE(question);
        EXPECT_TRUE(tache_mise_a_jour_en_cours(programme.pid())) << "the task waits for the answer";
        s.touche(*question, "Escape"); // "Plus tard"
        ASSERT_TRUE(patienter([&] { return std::filesystem::exists(s.record); }, 20s));
        ASSERT_TRUE(patienter([&] { return lire(s.record).ends_with("}"); }, 5s));
    }
    const auto record = json::parse(lire(s.record));
    EXPECT_EQ(record["version"], "1.4.0");
    const auto secondes = [](auto t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    EXPECT_GE(record["jusqua"].get<long long>(), secondes(avant) + 86400 - 1);
    EXPECT_LE(record["jusqua"].get<long long>(), secondes(std::chrono::system_clock::now()) + 86400);
    EXPECT_EQ(lire(s.record),
              R"({"jusqua":)" + std::to_string(record["jusqua"].get<long long>()) + R"(,"version":"1.4.0"})");

    s.site.vider();
    auto programme = s.lancer();
    ASSERT_TRUE(s.fenetre("Bramolet"));
    ASSERT_TRUE(patienter([&] { return s.requetes(manifeste) == 1; }, 60s)) << "the next launch still checks";
    // The request came from the named task: its end is the decision.
    ASSERT_TRUE(patienter([&] { return !tache_mise_a_jour_en_cours(programme.pid()); }, 60s))
        << "the check ends without waiting for an answer";
    EXPECT_TRUE(programme.vivant());
    EXPECT_FALSE(s.fenetre(titre_question, 1s)) << "nothing was asked";
}

// Where the program lies decides whether it is offered anything: its user
// must be able to replace it there. The program runs as the ordinary user;
// the test keeps root to give a folder to root, as the system's packages
// have /usr/bin.
enum class Emplacement { DossierDeLUtilisateur, DossierDuSysteme, DossierEnLectureSeule };

struct CasEmplacement {
    const char *nom;
    Emplacement emplacement;
    bool question;
};

BRAMOLET_EN_RACINE(MiseAJour, SeulUnProgrammeQuiPeutSeRemplacerLaPropose);
TEST(MiseAJour, SeulUnProgrammeQuiPeutSeRemplacerLaPropose) {
    const CasEmplacement cas[] = {
        {"dossier_de_l_utilisateur", Emplacement::DossierDeLUtilisateur, true},
        {"dossier_du_systeme", Emplacement::DossierDuSysteme, false},
        {"dossier_en_lecture_seule", Emplacement::DossierEnLectureSeule, false},
    };
    const bool racine = ::geteuid() == 0;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        if (!racine && c.emplacement == Emplacement::DossierDuSysteme) continue; // root's folder needs root
        Scene s("disponible");
        // Root's own folder, open to all as /usr/bin is, outside the user's home.
        Dossier systeme;
        std::filesystem::path programme = s.executable;
        if (c.emplacement == Emplacement::DossierDuSysteme) {
            std::filesystem::permissions(systeme.chemin(), std::filesystem::perms(0755));
            programme = systeme.chemin() / "bramolet";
            std::filesystem::copy_file(s.executable, programme);
        }
        std::vector<std::string> commande{programme.string()};
        if (racine) commande = comme_utilisateur_ordinaire(commande, {s.maison.chemin()});
        // The user's own folder, which the user made read-only.
        if (c.emplacement == Emplacement::DossierEnLectureSeule)
            std::filesystem::permissions(programme.parent_path(), std::filesystem::perms(0555));
        Processus lance(commande, s.env);
        ASSERT_TRUE(s.fenetre("Bramolet"));
        if (c.question) {
            const auto question = s.fenetre(titre_question);
            ASSERT_TRUE(question) << "a program its user can replace is offered 1.4.0";
            s.touche(*question, "Escape"); // "Plus tard"
            EXPECT_TRUE(patienter([&] { return std::filesystem::exists(s.record); }, 20s));
            continue;
        }
        // The task waits while a question is shown: once it has ended, the
        // decision was taken without one.
        ASSERT_TRUE(patienter([&] { return !tache_mise_a_jour_en_cours(lance.pid()); }, 60s))
            << "the update task still runs";
        EXPECT_FALSE(s.fenetre(titre_question, 0ms)) << "nothing may be asked";
        EXPECT_FALSE(std::filesystem::exists(s.record)) << "nor postponed";
        EXPECT_EQ(s.requetes(manifeste), 0u) << "the server is not even asked";
        EXPECT_TRUE(lance.vivant());
        std::vector<std::string> noms;
        for (const auto &f : std::filesystem::directory_iterator(programme.parent_path()))
            noms.push_back(f.path().filename().string());
        EXPECT_EQ(noms, std::vector<std::string>{"bramolet"}) << "nothing was left beside the program";
    }
}

struct CasEchec {
    const char *nom;
    const char *mode;
};

std::ostream &operator<<(std::ostream &os, const CasEchec &c) {
    return os << c.nom;
}

class Echecs : public ::testing::TestWithParam<CasEchec> {};

TEST_P(Echecs, RetirentLAvisRendentLeTitreEtMontrentLeDialogue) {
    Scene s(GetParam().mode);
    const auto ancien = lire(s.executable);
    auto programme = s.lancer();
    const auto principale = s.fenetre("Bramolet");
    ASSERT_TRUE(principale);
    const auto question = s.fenetre(titre_question);
    ASSERT_TRUE(question);
    ASSERT_TRUE(s.rapport({{"observe_avis", true}})) << "the site's page is up";
    s.touche(*question, "Return");
    ASSERT_TRUE(s.disparue(*question));

    ASSERT_TRUE(s.rapport({{"avis_mise_a_jour", true}, {"inerte", true}}));
    const auto echec = s.fenetre(titre_question, 60s);
    ASSERT_TRUE(echec) << "the failure dialog";
    // Before the dialog, the notice went and the page is usable again.
    EXPECT_TRUE(s.rapport({{"avis_mise_a_jour", false}, {"inerte", false}}, 5s));
    EXPECT_TRUE(s.fenetre("Bramolet", 5s)) << "the title is restored";
    EXPECT_EQ(lire(s.executable), ancien) << "nothing was installed";
    s.touche(*echec, "Return");
    EXPECT_TRUE(s.disparue(*echec));
    EXPECT_TRUE(programme.vivant());
}

INSTANTIATE_TEST_SUITE_P(Cas, Echecs,
                         ::testing::Values(CasEchec{"mauvaise_cle", "mauvaise-cle"},
                                           CasEchec{"paquet_404", "paquet-404"}, CasEchec{"coupe_a_moitie", "moitie"},
                                           CasEchec{"version_signee_autre", "version-signee"}),
                         [](const auto &info) { return std::string(info.param.nom); });

// The component's texts for the same faults, with the real network client
// against the same site: these are the texts the failure dialog shows.
TEST(MiseAJour, TextesDesEchecsDuComposant) {
    SiteDemo site("up");
    const auto cle = std::string(configuration::cle_publique_mise_a_jour);
    struct Cas {
        const char *mode;
        std::string attendu; // a regular expression
    } cas[] = {
        {"disponible", "^$"},
        {"mauvaise-cle", "^The signature was created with a different key than the one provided$"},
        {"paquet-404", "^Download request failed with status: 404 Not Found$"},
        {"moitie", "^the connection closed after [0-9]+ of [0-9]+ bytes$"},
        {"version-signee", "^The update was signed for version 1\\.5\\.0 but the update endpoint announced version "
                           "1\\.4\\.0\\. The endpoint response may have been tampered with to force installing a "
                           "different release\\.$"},
    };
    for (const auto &c : cas) {
        site.mise_a_jour(c.mode);
        Dossier dossier;
        std::ofstream(dossier.chemin() / "bramolet") << "ancien"; // the program that an update replaces
        ReglagesMiseAJour reglages{"https://localhost:8443/telechargements/windows/latest.json",
                                   cle,
                                   "1.3.1",
                                   cible_linux,
                                   dossier.chemin() / "bramolet",
                                   TAILLE_MAXIMALE_PAQUET};
        const Updater updater(reglages,
                              platform::http::system_client(lire(dossier_construction() / "certs/localhost.pem")));
        const auto verification = updater.chercher();
        ASSERT_TRUE(verification && *verification) << c.mode;
        const auto fait = updater.telecharger_et_installer(**verification, {}, {});
        const std::string texte = fait ? "" : fait.error().text;
        EXPECT_TRUE(std::regex_match(texte, std::regex(c.attendu))) << c.mode << ": " << texte;
    }
    for (const auto &[mode, statut] : {std::pair{"204", "aucune"},
                                       {"404", "erreur"},
                                       {"500", "erreur"},
                                       {"invalide", "erreur"},
                                       {"aucune", "erreur"}}) {
        site.mise_a_jour(mode);
        const Updater updater({"https://localhost:8443/telechargements/windows/latest.json",
                               cle,
                               "1.3.1",
                               cible_linux,
                               {},
                               TAILLE_MAXIMALE_PAQUET},
                              platform::http::system_client(lire(dossier_construction() / "certs/localhost.pem")));
        const auto verification = updater.chercher();
        EXPECT_EQ(!verification ? "erreur" : !*verification ? "aucune" : "disponible", std::string(statut)) << mode;
    }
}

// A 1.4.0 whose every start ends with the failure status before its window
// (demarrage_rate.cpp), installed over 1.3.1 by the update itself: two starts
// that never prove it, then the next launch puts 1.3.1 back in place, runs
// it, and the page says so once.
TEST(MiseAJour, UneVersionQuiNeDemarrePasRendSaPlaceALaPrecedente) {
    const std::filesystem::path publication = BRAMOLET_PUBLICATION_RATEE;
    Scene s("aucune", {"--publication", publication.string()});
    const std::string ancien = lire(s.executable);
    const std::string rate = lire(publication / "telechargements/linux/bramolet-1.4.0");
    ASSERT_FALSE(rate.empty());
    const auto lieux = emplacements(s.executable);
    const auto demarrages = [&]() -> std::optional<std::uint64_t> {
        const auto essai = lire_essai(lire(lieux.essai));
        if (!essai || essai->etat != EtatEssai::AProuver) return std::nullopt;
        return essai->demarrages;
    };
    {
        auto programme = s.lancer();
        const auto question = s.fenetre(titre_question);
        ASSERT_TRUE(question) << "1.3.1 must be offered the release";
        ASSERT_TRUE(s.rapport({{"observe_avis", true}})) << "the site's page is up";
        s.touche(*question, "Return"); // "Installer"
        // 1.3.1 replaces itself and ends; the new program it starts fails at once.
        ASSERT_EQ(programme.attendre(120s), std::optional<int>(0));
    }
    EXPECT_EQ(lire(s.executable), rate);
    EXPECT_EQ(lire(lieux.precedente), ancien) << "the version replaced is kept beside the new one";
    ASSERT_TRUE(patienter([&] { return demarrages() == 1u && copies_du_programme(s.executable, -1).empty(); }, 60s))
        << "the restarted 1.4.0 did not count its start, or still runs: " << lire(lieux.essai);

    // The user starts it again: it fails the same way, before its window.
    EXPECT_EQ(s.lancer().attendre(60s), std::optional<int>(1));
    EXPECT_EQ(demarrages(), 2u);
    EXPECT_EQ(lire(s.executable), rate) << "two failures are no proof either way yet";

    // The next launch: 1.3.1 back in place, running in the launch's process.
    s.site.vider();
    auto retour = s.lancer();
    ASSERT_TRUE(s.fenetre("Bramolet")) << "the previous version shows its window";
    EXPECT_EQ(lire(s.executable), ancien);
    EXPECT_FALSE(std::filesystem::exists(lieux.precedente));
    EXPECT_EQ(std::filesystem::status(s.executable).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    EXPECT_TRUE(s.rapport({{"avis_retour_version", "La mise à jour vers la version 1.4.0 n’a pas pu démarrer : "
                                                   "Bramolet est revenu à la version 1.3.1."}},
                          60s))
        << s.site.rapports().dump();
    EXPECT_TRUE(patienter([&] { return !std::filesystem::exists(lieux.essai); }, 20s)) << "the record goes once told";
    // The version that could not start is offered no more: the check is
    // made, and ends without a question.
    ASSERT_TRUE(patienter([&] { return !tache_mise_a_jour_en_cours(retour.pid()); }, 60s));
    EXPECT_EQ(s.requetes(manifeste, "bramolet-updater/1.3.1"), 1u);
    EXPECT_FALSE(s.fenetre(titre_question, 0ms));
    retour.tuer(SIGTERM);
    ASSERT_EQ(retour.attendre(30s), std::optional<int>(0));

    // Told once: the next launch's page, which gets a file after any notice
    // would have reached it, has none.
    s.site.vider();
    const auto repere = s.maison.chemin() / "repere.pdf";
    std::ofstream(repere) << "repere";
    auto suivant = s.lancer({repere.string()});
    ASSERT_TRUE(patienter([&] { return s.livraisons("repere.pdf") == 1; }, 60s)) << s.site.rapports().dump();
    for (const auto &r : s.site.rapports())
        EXPECT_FALSE(r.contains("avis_retour_version")) << r.dump();
    EXPECT_EQ(s.dossier_du_programme(), std::vector<std::string>{"bramolet"});
}

TEST(MiseAJour, SansReseauRienNEstMontre) {
    // No demo site: the check fails at once and silently.
    Affichage affichage;
    Dossier maison;
    Processus programme({(dossier_construction() / "bramolet").string()},
                        environnement(affichage.nom(), maison.chemin()));
    ASSERT_TRUE(chercher_fenetre(affichage.nom(), "Bramolet", 60s));
    // The task is started, and has named itself, before the window is mapped.
    ASSERT_TRUE(patienter([&] { return !tache_mise_a_jour_en_cours(programme.pid()); }, 60s))
        << "the check ends without waiting for an answer";
    EXPECT_FALSE(chercher_fenetre(affichage.nom(), titre_question, 1s));
    EXPECT_TRUE(programme.vivant());
    EXPECT_FALSE(std::filesystem::exists(maison.chemin() / "donnees/localhost.windows/mise-a-jour-reportee.json"));
}

} // namespace

namespace {

// The network client itself against the demo site.
struct Client {
    SiteDemo site{"up"};
    std::shared_ptr<platform::http::Client> client =
        platform::http::system_client(lire(dossier_construction() / "certs/localhost.pem"));
    std::size_t octets = 0;

    platform::Result<platform::http::Response> get(const std::string &url, std::chrono::seconds silence = 60s) {
        octets = 0;
        platform::http::Handlers rappels{.on_response = {}, .on_chunk = [this](std::string_view m) {
                                             octets += m.size();
                                             return platform::Result<void>{};
                                         }};
        return client->get({url, "application/octet-stream", "bramolet-updater/1.3.1", silence}, rappels);
    }
};

// A package that stops coming halfway (the client's rules are tested in
// http_client_test; here, the update's own download with the real package).
TEST(TelechargementDuPaquet, UnTelechargementMuetTropLongtempsEchoue) {
    Client c;
    c.site.mise_a_jour("bloque");
    const auto taille = std::filesystem::file_size(dossier_construction() / "mises-a-jour/bramolet-1.4.0");
    const auto bloque = c.get("https://localhost:8443" + paquet, 2s);
    ASSERT_FALSE(bloque);
    EXPECT_EQ(bloque.error().text, "the download stalled: no data arrived for 2 seconds");
    EXPECT_GT(c.octets, 0u);
    EXPECT_LT(c.octets, taille);
    // The same pause under the limit is only a slow download.
    const auto lent = c.get("https://localhost:8443" + paquet, 10s);
    ASSERT_TRUE(lent) << lent.error().text;
    EXPECT_EQ(lent->status, 200);
    EXPECT_EQ(lent->content_length, std::to_string(taille));
    EXPECT_EQ(c.octets, taille);
}

} // namespace
