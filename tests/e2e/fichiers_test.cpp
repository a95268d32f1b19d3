// Files reach the site's page: the real binary under Xvfb against the demo
// site, with files on its command line and from later launches. The page
// reports each call of `bramoletOuvrirFichiers` to the site.

#include "outils.hpp"
#include "site_demo.hpp"

#include "configuration_generee.hpp"
#include "platform/file.hpp"
#include "updates/relance.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
const std::string illisible = " (illisible : fermez-le dans Word ou vérifiez vos droits)";

std::string binaire() {
    return (dossier_construction() / "bramolet").string();
}

struct Session {
    SiteDemo demo;
    Affichage affichage;
    Dossier maison, documents;
    std::map<std::string, std::string> env;
    std::optional<Processus> programme;

    explicit Session(const std::string &mode = "up", bool gestionnaire = false)
        : demo(mode), affichage(1920, 1080, gestionnaire), env(environnement(affichage.nom(), maison.chemin())) {}

    std::string chemin(const std::string &nom) { return (documents.chemin() / nom).string(); }
    std::string ecrire(const std::string &nom, const std::string &contenu) {
        std::ofstream(chemin(nom), std::ios::binary) << contenu;
        return chemin(nom);
    }
    std::string creux(const std::string &nom, std::uint64_t taille) {
        std::ofstream(chemin(nom)).close();
        std::filesystem::resize_file(chemin(nom), taille);
        return chemin(nom);
    }

    void demarrer(std::vector<std::string> args = {}) {
        args.insert(args.begin(), binaire());
        programme.emplace(std::move(args), env, documents.chemin(), true);
    }
    // A later launch from `repertoire`; it must hand over and end at once.
    void relancer(std::vector<std::string> args, std::optional<std::filesystem::path> repertoire = {}) {
        args.insert(args.begin(), binaire());
        Processus second(std::move(args), env, repertoire.value_or(documents.chemin()), true);
        const auto statut = second.attendre(10s);
        ASSERT_EQ(statut, std::optional<int>(0)) << second.sortie();
    }

    // The page's calls so far, in call order.
    std::vector<json> appels() {
        std::vector<json> tous;
        for (auto &r : demo.rapports())
            if (r.contains("appel")) tous.push_back(r);
        std::ranges::sort(tous, {}, [](const json &r) { return r["appel"].get<int>(); });
        return tous;
    }
    std::vector<json> attendre_appels(std::size_t n, std::chrono::milliseconds delai = 60s) {
        std::vector<json> tous;
        patienter(
            [&] {
                tous = appels();
                return tous.size() >= n;
            },
            delai);
        return tous;
    }
    // The site's page has loaded (it reports its load event).
    bool site_charge(std::chrono::milliseconds delai = 30s) {
        return patienter(
            [&] {
                const auto r = demo.rapports();
                return std::ranges::any_of(r, [](const json &x) { return x.contains("page_chargee"); });
            },
            delai);
    }
    bool sonde_vue(std::chrono::milliseconds delai = 30s) {
        return patienter([&] { return demo.compter("/api/sante") > 0; }, delai);
    }
};

// A call that carries one record and no refusal.
json un_fichier(const std::string &nom, std::uint64_t taille) {
    return {{"fichiers", {{{"nom", nom}, {"taille", taille}}}}, {"refus", json::array()}};
}
json cloture(std::vector<std::string> refus) {
    return {{"fichiers", json::array()}, {"refus", refus}};
}
// What a call carried, without the checksums and times.
json contenu(const json &appel) {
    json fichiers = json::array();
    for (auto &f : appel["ouvrir_fichiers"])
        fichiers.push_back({{"nom", f["nom"]}, {"taille", f["taille"]}});
    return {{"fichiers", fichiers}, {"refus", appel["refus"]}};
}
std::vector<json> contenus(const std::vector<json> &appels) {
    std::vector<json> c;
    for (auto &a : appels)
        c.push_back(contenu(a));
    return c;
}

std::string sha256(const std::string &chemin) {
    const std::string sortie = executer({"sha256sum", chemin}, {{"PATH", std::getenv("PATH")}});
    return sortie.substr(0, 64);
}

TEST(FichiersAuPremierLancement, WaitForTheSitesPageThenComeOneCallEachInOrder) {
    Session s("maintenance");
    const auto a = s.ecrire("a.pdf", "%PDF-1.4 démonstration\n");
    const auto b = s.ecrire("Été ü.txt", "Bonjour\n");
    s.ecrire("c.csv", "x;y\n1;2\n");
    s.demarrer({a, b});
    ASSERT_TRUE(s.sonde_vue()) << s.programme->sortie();
    // A later launch while the start page still probes: its file waits too.
    const auto sondes = s.demo.compter("/api/sante");
    s.relancer({"c.csv"});
    // Two more probes: the loop went on well past the hand-over.
    ASSERT_TRUE(patienter([&] { return s.demo.compter("/api/sante") >= sondes + 2; }, 30s));
    EXPECT_TRUE(s.appels().empty());
    EXPECT_EQ(s.demo.compter("/", "navigate"), 0u);

    s.demo.mode("up");
    auto appels = s.attendre_appels(3);
    EXPECT_EQ(contenus(appels),
              (std::vector<json>{un_fichier("a.pdf", 24), un_fichier("Été ü.txt", 8), un_fichier("c.csv", 8)}));
    ASSERT_GE(appels.size(), 1u);
    EXPECT_EQ(appels[0]["ouvrir_fichiers"][0]["sha256"], sha256(a));

    // No closing call followed: the next call is the next file's.
    s.relancer({s.ecrire("d.pdf", "d")});
    appels = s.attendre_appels(4);
    ASSERT_EQ(appels.size(), 4u);
    EXPECT_EQ(contenu(appels[3]), un_fichier("d.pdf", 1));
}

TEST(FichiersAuPremierLancement, WithoutFilesThePageGetsNoCall) {
    Session s;
    s.demarrer();
    ASSERT_TRUE(s.site_charge()) << s.programme->sortie();
    s.relancer({s.ecrire("seul.pdf", "1")});
    const auto appels = s.attendre_appels(1);
    ASSERT_EQ(appels.size(), 1u);
    EXPECT_EQ(appels[0]["appel"], 1);
    EXPECT_EQ(contenu(appels[0]), un_fichier("seul.pdf", 1));
}

// What the version before an update left for this one, in place of the
// installer's command line that would have cut it short: twelve files of a
// deep synced folder, well over the 1024 characters such a line keeps. They
// come after the command line's own, all of them, and the record is gone
// with the start that took them.
TEST(FichiersAuPremierLancement, TheFilesAnUpdateLeftComeAfterTheCommandLinesWholeAndOnce) {
    Session s;
    const auto premier = s.ecrire("premier.pdf", "1");
    const std::filesystem::path profond =
        s.documents.chemin() / std::string(60, 'p') / std::string(60, 'q') / "Espace partagé de l’équipe";
    std::filesystem::create_directories(profond);
    std::vector<std::string> laisses;
    std::vector<json> attendus{un_fichier("premier.pdf", 1)};
    for (int i = 1; i <= 12; ++i) {
        const std::string nom = "Compte rendu de la réunion " + std::to_string(i) + ".pdf";
        std::ofstream(profond / nom) << std::string(static_cast<std::size_t>(i), 'x');
        laisses.push_back((profond / nom).string());
        attendus.push_back(un_fichier(nom, static_cast<std::uint64_t>(i)));
    }
    std::size_t longueur = 0;
    for (const auto &l : laisses)
        longueur += l.size() + 3;
    ASSERT_GT(longueur, 1024u);
    const auto donnees = s.maison.chemin() / "donnees" / std::string(bramolet::configuration::identifiant);
    const auto disque = bramolet::platform::system_files();
    ASSERT_TRUE(bramolet::mises_a_jour::laisser_fichiers_relance(*disque, donnees, binaire(), laisses).laissee);

    s.demarrer({premier});
    EXPECT_EQ(contenus(s.attendre_appels(attendus.size())), attendus);
    EXPECT_FALSE(std::filesystem::exists(bramolet::mises_a_jour::chemin_fichiers_relance(donnees)));
}

TEST(LancementsSuivants, FiveLaunchesCloseTogetherArriveInTheirOrder) {
    Session s;
    s.demarrer();
    ASSERT_TRUE(s.site_charge()) << s.programme->sortie();
    std::vector<json> attendus;
    std::vector<std::string> noms;
    for (int i = 1; i <= 5; ++i)
        noms.push_back(s.ecrire("f" + std::to_string(i) + ".pdf", std::string(static_cast<std::size_t>(i), 'x')));
    for (int i = 1; i <= 5; ++i) {
        s.relancer({noms[static_cast<std::size_t>(i - 1)]});
        attendus.push_back(un_fichier("f" + std::to_string(i) + ".pdf", static_cast<std::uint64_t>(i)));
    }
    EXPECT_EQ(contenus(s.attendre_appels(5)), attendus);
}

TEST(LancementsSuivants, OnlyAcceptableFilesCountResolvedInTheLaunchsOwnFolder) {
    Session s;
    s.demarrer();
    ASSERT_TRUE(s.site_charge()) << s.programme->sortie();
    Dossier ailleurs;
    const auto d = ailleurs.chemin();
    for (const char *nom :
         {"RAPPORT.PDF", "archive.tar.gz", "raccourci.lnk", "photo.gif", ".pdf", "note.", "-liste.csv", "a.pdf"})
        std::ofstream(d / nom) << "12";
    std::filesystem::create_directory(d / "dossier.pdf");
    s.ecrire("a.pdf", "1"); // the running instance's folder must not matter
    s.relancer({"RAPPORT.PDF", "archive.tar.gz", "raccourci.lnk", "photo.gif", ".pdf", "note.", "dossier.pdf", "-x",
                "--debug", "-", "-liste.csv", "", "a.pdf", "a.pdf", (d / "-liste.csv").string()},
               d);
    EXPECT_EQ(contenus(s.attendre_appels(4)), (std::vector<json>{un_fichier("RAPPORT.PDF", 2), un_fichier("a.pdf", 2),
                                                                 un_fichier("a.pdf", 2), un_fichier("-liste.csv", 2)}));
}

// A link named like a document (an unpacked archive can hold one) is read
// only when it leads to a document: not to the program's own environment,
// nor to a private file whose own name would never have been accepted.
TEST(LancementsSuivants, ALinkIsReadOnlyWhenItLeadsToADocument) {
    Session s;
    s.demarrer();
    ASSERT_TRUE(s.site_charge()) << s.programme->sortie();
    const auto d = s.documents.chemin();
    std::ofstream(d / "id_ed25519") << "cle privee";
    s.ecrire("vrai.pdf", "vrai");
    std::filesystem::create_symlink("/proc/self/environ", d / "environnement.pdf");
    std::filesystem::create_symlink(d / "id_ed25519", d / "cle.pdf");
    std::filesystem::create_symlink("vrai.pdf", d / "lien.pdf");
    s.relancer({"environnement.pdf", "cle.pdf", "lien.pdf"});
    EXPECT_EQ(contenus(s.attendre_appels(2)),
              (std::vector<json>{un_fichier("lien.pdf", 4),
                                 cloture({"environnement.pdf" + illisible, "cle.pdf" + illisible})}));
}

// A bar is an ordinary character in a Linux name: the path that a folder's
// name seems to hold must not be read instead of the file chosen, and names
// that are not UTF-8 come as they would on the first launch.
TEST(LancementsSuivants, NamesWithBarsOrInvalidUtf8ArriveWhole) {
    Session s;
    s.demarrer();
    ASSERT_TRUE(s.site_charge()) << s.programme->sortie();
    const auto d = s.documents.chemin();
    const std::string cache = (d / "secret.txt").string();
    std::ofstream(cache) << "ne pas envoyer";
    const std::filesystem::path choisi = std::filesystem::path(d.string() + "/dossier|" + cache);
    std::filesystem::create_directories(choisi.parent_path());
    std::ofstream(choisi) << "choisi";
    s.ecrire("a|b.pdf", "ab");
    s.ecrire("\xe9t\xe9.pdf", "iso");
    s.relancer({choisi.string(), "a|b.pdf", "\xe9t\xe9.pdf"});
    EXPECT_EQ(contenus(s.attendre_appels(3)),
              (std::vector<json>{un_fichier("secret.txt", 6), un_fichier("a|b.pdf", 2), un_fichier("document", 3)}));
}

TEST(LancementsSuivants, ALaunchWithoutFilesBringsTheMinimizedWindowBack) {
    Session s("up", true);
    s.demarrer();
    auto fenetre = chercher_fenetre(s.affichage.nom(), "Bramolet", 20s);
    ASSERT_TRUE(fenetre) << s.programme->sortie();
    ASSERT_TRUE(s.site_charge());
    const std::map<std::string, std::string> x{{"DISPLAY", s.affichage.nom()}, {"PATH", std::getenv("PATH")}};
    executer({"xdotool", "windowminimize", std::to_string(*fenetre)}, x);
    ASSERT_TRUE(patienter([&] { return !chercher_fenetre(s.affichage.nom(), "Bramolet", 100ms); }, 10s));
    s.relancer({"absent.pdf", "-x"});
    EXPECT_TRUE(chercher_fenetre(s.affichage.nom(), "Bramolet", 10s));
    // Nothing was delivered: the first call is that of the next file.
    s.relancer({s.ecrire("apres.pdf", "1")});
    const auto appels = s.attendre_appels(1);
    ASSERT_EQ(appels.size(), 1u);
    EXPECT_EQ(contenu(appels[0]), un_fichier("apres.pdf", 1));
}

TEST(Refus, LimitsGoneFilesAndUnreadableOnesAreReportedInOneClosingCall) {
    Session s("maintenance");
    const auto a = s.creux("a30.pdf", 30 * MiB);
    const auto b = s.creux("b30.pdf", 30 * MiB);
    const auto c = s.creux("c30.pdf", 30 * MiB);
    const auto gros = s.creux("gros.pdf", 40 * MiB + 1);
    const auto parti = s.ecrire("parti.pdf", "1");
    const auto tube = s.chemin("tube.docx"); // no writer will ever come
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    s.demarrer({a, b, c, tube, gros, parti});
    ASSERT_TRUE(s.sonde_vue()) << s.programme->sortie();
    std::filesystem::remove(parti); // after intake, before delivery
    s.demo.mode("up");
    auto appels = s.attendre_appels(3, 120s);
    EXPECT_EQ(contenus(appels),
              (std::vector<json>{un_fichier("a30.pdf", 30 * MiB), un_fichier("b30.pdf", 30 * MiB),
                                 cloture({"c30.pdf", "tube.docx" + illisible, "gros.pdf", "parti.pdf"})}));
    // A run where every file is refused: only the closing call.
    s.relancer({gros, tube});
    appels = s.attendre_appels(4, 120s);
    ASSERT_EQ(appels.size(), 4u) << s.programme->sortie();
    EXPECT_EQ(contenu(appels[3]), cloture({"gros.pdf", "tube.docx" + illisible}));
}

} // namespace
