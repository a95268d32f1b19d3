// The texts of the update sequence, the progress titles, and the page's consent.

#include "fake_core.hpp"
#include "fake_files.hpp"
#include "fake_window.hpp"
#include "navigation/navigation.hpp"
#include "navigation/origine.hpp"
#include "navigation/quitter.hpp"
#include "platform/dialogs.hpp"
#include "temp_dir.hpp"
#include "updates/minisign.hpp"
#include "updates/mise_a_jour.hpp"
#include "updates/report.hpp"
#include "updates/updater.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace bramolet;
using namespace bramolet::mises_a_jour;

namespace {

TEST(Textes, QuestionEtEchec) {
    EXPECT_EQ(message_question("1.4.0"),
              "Une nouvelle version de Bramolet (1.4.0) est disponible.\n\nL'installer maintenant ? Bramolet se "
              "fermera puis se rouvrira de lui-même, en quelques secondes. Vos dossiers ne sont pas concernés : ils "
              "restent sur le serveur.");
    EXPECT_EQ(message_echec("The signature verification failed", "bramolet.fr"),
              "La mise à jour n'a pas pu être installée (The signature verification failed). Téléchargez la "
              "nouvelle version depuis « Mon profil » sur bramolet.fr.");
    EXPECT_EQ(titre_progression(42), "Bramolet — mise à jour 42 %");
}

TEST(Dialogues, QuestionEtEchecCommeLeProgrammeLesMontre) {
    const auto question = question_mise_a_jour("1.4.0");
    EXPECT_EQ(question.message, message_question("1.4.0"));
    EXPECT_EQ(question.title, "Mise à jour de Bramolet");
    EXPECT_EQ(question.kind, platform::MessageKind::Info);
    EXPECT_EQ(question.ok_label, "Installer");
    EXPECT_EQ(question.cancel_label, "Plus tard");
    EXPECT_EQ(question.owner, "principale");

    const auto echec = dialogue_echec("invalid updater binary format");
    EXPECT_EQ(echec.message, message_echec("invalid updater binary format", navigation::hote_site));
    EXPECT_EQ(echec.title, "Mise à jour de Bramolet");
    EXPECT_EQ(echec.kind, platform::MessageKind::Info);
    // Unlike the question, the failure notice sets no button label and no owner window.
    EXPECT_EQ(echec.ok_label, std::nullopt);
    EXPECT_EQ(echec.cancel_label, std::nullopt);
    EXPECT_EQ(echec.owner, std::nullopt);
}

// One simulated download: taille bytes arrive in pieces of morceau bytes. The announced total is
// separate from taille because it may be absent, zero or smaller than what really arrives.
// changements counts the titles handed back, and dernier is the last of them.
struct CasProgression {
    const char *nom;
    bool fenetre;
    std::optional<std::uint64_t> total;
    std::uint64_t taille;
    std::size_t morceau;
    std::size_t changements;
    std::optional<std::string> dernier;
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
std::ostream &operator<<(std::ostream &os, const CasProgression &c) {
    return os << c.nom;
}

class Progressions : public ::testing::TestWithParam<CasProgression> {};

TEST_P(Progressions, UnTitreParPourcentEntier) {
    const auto &c = GetParam();
    Progression p{.fenetre = c.fenetre};
    std::size_t changements = 0;
    std::optional<std::string> dernier;
    for (std::uint64_t recu = 0; recu < c.taille; recu += c.morceau) {
        // The last piece is cut to what remains: 100,000,000 bytes make 6103 pieces of 16384 and
        // one of 8448. An empty result means that the title stays as it is.
        if (auto titre = p.morceau(std::min<std::uint64_t>(c.morceau, c.taille - recu), c.total)) {
            ++changements;
            dernier = titre;
        }
    }
    EXPECT_EQ(changements, c.changements);
    EXPECT_EQ(dernier, c.dernier);
    // The bytes are counted even in the cases where no title is ever produced.
    EXPECT_EQ(p.recus, c.taille);
}

constexpr std::uint64_t Mo100 = 100'000'000;
// A title comes only when the whole percentage changes, and 0 % counts as a change, hence 101
// titles from 0 to 100. A single piece goes straight to 100 % and gives one. With a total of 500
// and pieces of 250, the titles are 50 % and 100 %; the later pieces stay capped at 100 % and give
// none.
INSTANTIATE_TEST_SUITE_P(
    Cas, Progressions,
    ::testing::Values(CasProgression{"cent_mo_par_16_kio", true, Mo100, Mo100, 16384, 101,
                                     "Bramolet — mise à jour 100 %"},
                      CasProgression{"un_seul_morceau", true, 10, 10, 10, 1, "Bramolet — mise à jour 100 %"},
                      CasProgression{"octet_par_octet", true, 1000, 1000, 1, 101, "Bramolet — mise à jour 100 %"},
                      CasProgression{"sans_total", true, std::nullopt, 1000, 10, 0, std::nullopt},
                      CasProgression{"total_nul", true, 0, 1000, 10, 0, std::nullopt},
                      CasProgression{"sans_fenetre", false, 1000, 1000, 10, 0, std::nullopt},
                      CasProgression{"total_trop_petit", true, 500, 1000, 250, 2, "Bramolet — mise à jour 100 %"}),
    [](const auto &info) { return std::string(info.param.nom); });

// The consent goes through the application's state MiseAJourConfirmee: a
// confirmation left from an earlier request must not stand for this one.
platform::App app_avec_confirmation(support::FakeCore *&core) {
    auto app = support::make_fake_app(core);
    // The state must be registered here, before the Accord fixture binds a reference to it.
    app.shared().states.manage<navigation::MiseAJourConfirmee>();
    return app;
}

struct Accord : ::testing::Test {
    void SetUp() override { core->windows["principale"] = fenetre; }
    // demander_accord waits for the UI thread: this test plays it.
    bool demander() {
        // The request blocks until the UI thread has handled its post, so it needs a thread of its
        // own; called directly, it would wait for the very thread that is to answer it.
        auto demande = std::async(std::launch::async, [this] { return demander_accord(app); });
        if (!core->run_next()) {
            ADD_FAILURE() << "nothing was posted to the UI thread";
            core->drop_posts(); // frees the waiting request
        }
        // By now the post has either run or been dropped, so the request can finish and its result
        // can be read.
        return demande.get();
    }
    // The order of these members matters. core is set to null first, then app's initializer fills
    // it through the reference it receives; declared after app, core would be reset to null.
    // confirmee comes after app because it refers to a state that app holds.
    support::FakeCore *core = nullptr;
    platform::App app = app_avec_confirmation(core);
    std::shared_ptr<support::FakeWindow> fenetre = std::make_shared<support::FakeWindow>();
    std::atomic<bool> &confirmee = app.state<navigation::MiseAJourConfirmee>().valeur;
};

TEST_F(Accord, LaConfirmationPrecedenteEstEffaceeAvantDeDemanderALaPage) {
    // Stands for a confirmation left over from an earlier request.
    confirmee = true;
    ASSERT_TRUE(demander());
    EXPECT_FALSE(confirmee.load());
    EXPECT_EQ(fenetre->view.scripts,
              std::vector<std::string>{navigation::script_demander_page(navigation::chemin_mise_a_jour)});
    confirmee = true; // the page's "/__mise_a_jour"
    EXPECT_TRUE(attendre_accord(app));
}

// The client of an update server that must never be asked.
class ClientMuet final : public platform::http::Client {
public:
    // Records each URL before the refusal is returned, so an unwanted request shows up even if the
    // caller ignores the error.
    std::vector<std::string> demandes;
    platform::Result<platform::http::Response> get(const platform::http::Request &requete,
                                                   const platform::http::Handlers &) override {
        demandes.push_back(requete.url);
        return platform::fail("not asked here");
    }
};

// A page that declines (its bramoletPeutQuitter says no, and it never goes
// to "/__mise_a_jour"): nothing is downloaded, no notice covers it, the
// title stays.
TEST_F(Accord, UnePageQuiRefuseGardeLeProgrammeTelQuel) {
    auto client = std::make_shared<ClientMuet>();
    const Updater updater({"https://site/latest.json", "", "1.3.1"}, client);
    const mises_a_jour::MiseAJourDisponible disponible{"1.4.0", "https://site/paquet", "signature", {}};
    // The lambda captures locals by reference. fin is declared after them, so it is destroyed
    // first, and the destructor of a std::async future waits for the task before those locals go.
    // The 300 ms are the time the page is given to consent.
    auto fin = std::async(std::launch::async,
                          [&] { installer_mise_a_jour(app, disponible, updater, std::chrono::milliseconds(300)); });
    // The UI thread turns until the task has given up.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The task posts work to the UI thread and waits for it, so the loop has to keep turning. Each
    // run_next waits briefly for a post instead of spinning.
    while (fin.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < limite)
        (void)core->run_next(std::chrono::milliseconds(50));
    ASSERT_EQ(fin.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the task still waits";
    EXPECT_EQ(fenetre->view.scripts,
              std::vector<std::string>{navigation::script_demander_page(navigation::chemin_mise_a_jour)});
    EXPECT_TRUE(client->demandes.empty());
    // A title change or a notice would have left a post in the queue.
    EXPECT_EQ(core->pending(), 0u) << "something more was asked of the window";
}

TEST_F(Accord, UnScriptRefuseNeDemandeRien) {
    fenetre->view.fail_scripts = true;
    // Set beforehand to show that the old confirmation is cleared even when the script cannot be
    // run.
    confirmee = true;
    EXPECT_FALSE(demander());
    EXPECT_FALSE(confirmee.load());
}

// A server that offers 1.4.0 to whoever asks for the manifest.
class ServeurQuiPropose final : public platform::http::Client {
public:
    std::vector<std::string> demandes;
    // Answers in the order of a real transfer: the header first, then the body in one piece. An
    // error from either callback ends the request and is passed on to the caller.
    platform::Result<platform::http::Response> get(const platform::http::Request &requete,
                                                   const platform::http::Handlers &rappels) override {
        demandes.push_back(requete.url);
        const platform::http::Response entete{200, "OK", {}};
        // on_response may be unset, which counts as success; on_chunk is called without such a
        // check.
        if (auto fait = rappels.on_response ? rappels.on_response(entete) : platform::Result<void>{}; !fait)
            return std::unexpected(fait.error());
        if (auto fait = rappels.on_chunk(R"({"version":"1.4.0","url":"https://site/paquet","signature":"c2ln"})");
            !fait)
            return std::unexpected(fait.error());
        return entete;
    }
};

// The user's answer to every question: "Plus tard".
class PlusTard final : public platform::Dialogs {
public:
    std::vector<platform::MessageDialog> montres;

protected:
    bool show_on_ui_thread(platform::App &, const platform::MessageDialog &dialogue) override {
        // The dialog is kept before the answer is given, so a test can count the questions and
        // read their text.
        montres.push_back(dialogue);
        return false;
    }
};

// A public key as the build holds it (its value does not matter before a
// package is verified).
std::string cle_publique() {
    // A minisign public key is 42 bytes: the two letters of the algorithm, 8 bytes of key
    // identifier and 32 of key. It is encoded once as the key file's second line, then the whole
    // file is encoded again.
    const std::string octets = "Ed" + std::string(8, 'i') + std::string(32, 'k');
    return texte_vers_base64("untrusted comment: minisign public key\n" + texte_vers_base64(octets) + "\n");
}

// A launch's update task against a server that offers 1.4.0, a fake disk and
// a user who answers "Plus tard", run on its own thread to its end while
// the test turns the UI loop.
struct BancTache {
    // Members are built in the order they are declared: the folder, the paths that point into it,
    // core, then app, which uses both. Moving app above chemins or core would make it read or fill
    // members that are not ready.
    TempDir donnees;
    platform::Paths chemins = [this] {
        platform::Paths p;
        p.data_dir = donnees.path();
        p.executable = donnees.path() / "bin" / "bramolet";
        return p;
    }();
    support::FakeCore *core = nullptr;
    platform::App app = [this] {
        platform::ShellConfig configuration;
        configuration.version = "1.3.1";
        return support::make_fake_app(core, configuration, chemins);
    }();
    std::shared_ptr<ServeurQuiPropose> serveur = std::make_shared<ServeurQuiPropose>();
    std::shared_ptr<support::FakeFiles> disque = std::make_shared<support::FakeFiles>();
    std::shared_ptr<PlusTard> dialogues = std::make_shared<PlusTard>();

    // Whether the task ended within its time.
    bool executer() {
        // The components are put in place only here, so a test can still adjust the fake disk or
        // register a state between building the bench and running it.
        app.shared().components = {
            dialogues, std::make_shared<ComposantMiseAJour>("https://site/latest.json", cle_publique(), serveur,
                                                            ComposantMiseAJour::Arguments{}, disque)};
        // The task gets its own copy of the app handle, while this thread goes on to serve the
        // posts.
        auto tache = std::async(std::launch::async, [a = app] { tache_mise_a_jour(a); });
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tache.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < limite)
            (void)core->run_next(std::chrono::milliseconds(50));
        return tache.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
};

// refus is the reason the fake disk gives, or nothing when the program may be replaced. question
// tells whether the launch goes on to the server, the dialog and the written postponement, which
// happen together or not at all.
struct CasRemplacable {
    const char *nom;
    std::optional<std::string> refus; // what the disk says of replacing the program
    bool question;
};

std::ostream &operator<<(std::ostream &os, const CasRemplacable &c) {
    return os << c.nom;
}

class Remplacable : public ::testing::TestWithParam<CasRemplacable> {};

// Whether the program can replace itself is known before anything is asked:
// where it cannot, the server hears nothing, the user is asked nothing and
// no postponement is written.
TEST_P(Remplacable, DecideAvantDeDemanderQuoiQueCeSoit) {
    const auto &c = GetParam();
    BancTache banc;
    banc.disque->not_replaceable = c.refus;
    ASSERT_TRUE(banc.executer()) << "the task still waits";

    // The disk is asked exactly once, about the running program's own path.
    EXPECT_EQ(banc.disque->checked, std::vector<std::filesystem::path>{banc.chemins.executable});
    // One request and no more: the manifest. After "Plus tard" the package itself is not fetched.
    EXPECT_EQ(banc.serveur->demandes.size(), c.question ? 1u : 0u);
    EXPECT_EQ(banc.dialogues->montres.size(), c.question ? 1u : 0u);
    // The postponement is a real file in the temporary data folder, so it is looked for on the
    // real disk, not in the fake one.
    EXPECT_EQ(std::filesystem::exists(banc.donnees.path() / nom_fichier_report), c.question)
        << "written on \"Plus tard\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cas, Remplacable,
    ::testing::Values(CasRemplacable{"dossier_de_l_utilisateur", std::nullopt, true},
                      CasRemplacable{"dossier_du_systeme", "/usr/bin cannot be written: Permission denied", false},
                      CasRemplacable{"fichier_immuable", "/opt/bramolet: marked immutable or append-only", false}),
    [](const auto &info) { return std::string(info.param.nom); });

// After an update that the Windows installer could not make, the program in
// place is started again with the installer's status: the user hears why,
// and nothing is asked of the server nor of the user in that launch.
struct CasEchecInstallateur {
    // statut is the text of the installer's status, absent after an ordinary start. message is
    // what the user must read; without one, the launch follows its usual course.
    const char *nom;
    std::optional<std::string> statut;
    std::optional<std::string> message; // nothing: the usual check and question
};

std::ostream &operator<<(std::ostream &os, const CasEchecInstallateur &c) {
    return os << c.nom;
}

class EchecDeLInstallateur : public ::testing::TestWithParam<CasEchecInstallateur> {};

TEST_P(EchecDeLInstallateur, EstDitEtRienNEstDemandeDansCeLancement) {
    const auto &c = GetParam();
    // An absent status is tried as an empty one, and neither has a message.
    EXPECT_EQ(message_echec_installateur(c.statut.value_or("")), c.message);
    BancTache banc;
    // Must be registered before executer starts the task, which looks at it during the launch.
    banc.app.shared().states.manage<EchecInstallateur>(EchecInstallateur{c.statut});
    ASSERT_TRUE(banc.executer()) << "the task still waits";
    const auto &dialogues = banc.dialogues;
    const auto &serveur = banc.serveur;

    // Exactly one dialog appears in either case, the failure notice or the usual question, and
    // never both.
    ASSERT_EQ(dialogues->montres.size(), 1u);
    if (c.message) {
        EXPECT_EQ(dialogues->montres[0].message, *c.message);
        EXPECT_EQ(dialogues->montres[0].title, titre_dialogue_mise_a_jour);
        EXPECT_TRUE(serveur->demandes.empty()) << "the server is not asked in this launch";
    } else {
        EXPECT_EQ(dialogues->montres[0].message, message_question("1.4.0")) << "the usual question";
        EXPECT_EQ(serveur->demandes.size(), 1u);
    }
}

// Only "10" and "11" have a text of their own. An unknown status such as "7" or an empty one is
// passed over in silence, and the update is offered as usual.
INSTANTIATE_TEST_SUITE_P(
    Cas, EchecDeLInstallateur,
    ::testing::Values(
        CasEchecInstallateur{"programme_encore_ouvert", "10",
                             "La mise à jour de Bramolet n’a pas pu être installée : Bramolet était encore ouvert. "
                             "Elle vous sera proposée de nouveau au prochain démarrage de Bramolet."},
        CasEchecInstallateur{"fichiers_non_remplaces", "11",
                             "La mise à jour de Bramolet n’a pas pu être installée : ses fichiers n’ont pas pu être "
                             "remplacés (un autre programme les utilisait peut-être). Elle vous sera proposée de "
                             "nouveau au prochain démarrage de Bramolet."},
        CasEchecInstallateur{"statut_inconnu", "7", std::nullopt},
        CasEchecInstallateur{"statut_vide", "", std::nullopt},
        CasEchecInstallateur{"aucun_echec", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(ProgrammeRemplacable, SansCheminIlNeSeRemplacePas) {
    // Only the manifest address, the key and the version are given, so the program's path stays
    // empty. The check then returns an error instead of asking the disk about an empty path.
    const Updater updater({"https://site/latest.json", "", "1.3.1"}, nullptr);
    const auto remplacable = updater.programme_remplacable();
    ASSERT_FALSE(remplacable);
    EXPECT_EQ(remplacable.error().text, "the program's own path is unknown");
}

} // namespace
