// Downloads in the real engine: the window's hook is asked and told, and
// whatever it answers, the shell saves under a free plain name in a known
// folder, never replaces a file, and leaves nothing behind a failure.

#include "case_name.hpp"
#include "files.hpp"
#include "moteur.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <glib.h>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

struct Evenement {
    platform::DownloadEvent evenement;
    std::string adresse, nom, chemin;
    bool clic_sur_le_site = false; // what lets the program open it by itself
};

// What the download hook reads and writes. A test sets the answer fields before its first
// download, then reads the events in the order the hook received them.
struct Journal {
    std::vector<Evenement> evenements;
    std::filesystem::path dossier;
    bool refuser = false;
    // What the hook answers; by default a name of its own in `dossier`.
    std::function<std::string(const platform::DownloadRequest &)> souhait;
};

// One journal for the whole process: the hook below captures nothing and reaches it through this
// function, as the tests do.
Journal &journal() {
    static Journal j;
    return j;
}

// Every test starts with an empty journal, whichever tests ran before it in
// this process.
class JournalVide : public testing::EmptyTestEventListener {
    // The fresh value also drops the previous test's `souhait`, whose captures may refer to
    // variables of a test that has ended.
    void OnTestStart(const testing::TestInfo &) override { journal() = Journal{}; }
};
// The constant exists so that the lambda runs during static initialisation, before any test
// starts. The listener list takes ownership of the new object.
const bool journal_vide_a_chaque_test = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new JournalVide);
    return true;
}();

// Opens the main window with the program's settings for its label and top-level policy. The tests
// pass it to the engine in place of the default window, and an error from the window's creation
// goes back to the caller.
platform::Result<void> fenetre_qui_telecharge(platform::App &app) {
    platform::WindowSettings reglages;
    reglages.label = label_principale;
    reglages.url = "https://localhost:8443/";
    reglages.title = "Bramolet";
    reglages.inner_size = {1000, 700};
    reglages.top_level = politique_vue();
    // The program's own hooks, with a download hook of the test's.
    reglages.hooks = crochets_vue(app);
    // The assignment comes after `crochets_vue`, which would otherwise overwrite it. The hook is
    // called for the request and again for the end, so one download leaves two entries in the
    // journal.
    reglages.hooks.download = [](platform::DownloadEvent e, const platform::DownloadRequest &r,
                                 const std::string &chemin) {
        // Recorded before any decision, so a refused download appears in the journal too.
        journal().evenements.push_back({e, r.url.href, r.suggested_name, chemin, r.clicked_in_site_page});
        if (journal().refuser) return platform::DownloadDecision{false, {}};
        if (journal().souhait) return platform::DownloadDecision{true, journal().souhait(r)};
        // "notes.txt" gives "reçu-notes.txt" in the test's folder. The prefix shows that the
        // hook's answer was used and not the suggested name.
        return platform::DownloadDecision{true, (journal().dossier / ("reçu-" + r.suggested_name)).string()};
    };
    auto fenetre = app.create_window(std::move(reglages));
    if (!fenetre) return std::unexpected(fenetre.error());
    return {};
}

using support::file_names;
using support::read_file;
using support::write_file;

TEST(Telechargement, TheHookChoosesTheDestinationAndHearsTheEnd) {
    SiteDemo demo("up");
    Dossier dossier;
    journal().dossier = dossier.chemin();
    Moteur m(1920, 1080, {}, fenetre_qui_telecharge);
    ASSERT_TRUE(m.charge("https://localhost:8443/"));
    (void)m.eval("const a = document.createElement('a'); a.href = '/telechargements/notes.txt';"
                 "document.body.appendChild(a); a.click();");
    ASSERT_TRUE(m.jusqua(
        [&] {
            // The empty check must come first, since back() on an empty vector is undefined. The
            // wait ends on success or failure alike; the checks below tell them apart.
            return !journal().evenements.empty() &&
                   journal().evenements.back().evenement != platform::DownloadEvent::Requested;
        },
        10000));
    const auto &ev = journal().evenements;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].evenement, platform::DownloadEvent::Requested);
    EXPECT_EQ(ev[0].adresse, "https://localhost:8443/telechargements/notes.txt");
    EXPECT_EQ(ev[0].nom, "notes.txt");
    EXPECT_EQ(ev[1].evenement, platform::DownloadEvent::Finished);
    const auto attendu = dossier.chemin() / "reçu-notes.txt";
    EXPECT_EQ(ev[1].chemin, attendu.string());
    const std::string servi =
        executer({"curl", "-sk", "https://localhost:8443/telechargements/notes.txt"}, {{"PATH", std::getenv("PATH")}});
    // A failed curl would return an empty string, which would then match an empty downloaded file.
    EXPECT_FALSE(servi.empty());
    EXPECT_EQ(read_file(attendu), servi);
    // The click must have started a download without taking the page away from the site.
    EXPECT_EQ(m.adresse(), "https://localhost:8443/");
}

TEST(Telechargement, ARefusedDownloadLeavesNoFile) {
    SiteDemo demo("up");
    Dossier dossier;
    journal().dossier = dossier.chemin();
    // Set before the engine starts, so that no request can meet the default answer.
    journal().refuser = true;
    Moteur m(1920, 1080, {}, fenetre_qui_telecharge);
    ASSERT_TRUE(m.charge("https://localhost:8443/"));
    (void)m.eval("const a = document.createElement('a'); a.href = '/telechargements/notes.txt';"
                 "document.body.appendChild(a); a.click();");
    // The refused download's end is the sign that it has been dealt with.
    ASSERT_TRUE(m.jusqua(
        [&] {
            return std::ranges::any_of(journal().evenements, [](const Evenement &e) {
                return e.evenement != platform::DownloadEvent::Requested;
            });
        },
        20000));
    // One request and one end: a refusal is reported as a failure, not passed over in silence.
    ASSERT_EQ(journal().evenements.size(), 2u);
    EXPECT_EQ(journal().evenements.back().evenement, platform::DownloadEvent::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(dossier.chemin()));
    // A download that slipped through would not land in the hook's folder
    // but in the shell's download folder, or anywhere in the private home.
    EXPECT_TRUE(file_names(m.maison.chemin() / "Downloads").empty());
    // Looks for "notes" anywhere in a name, so a partial file such as ".notes.txt.part.wkdownload"
    // would be found as well.
    for (const auto &entree : std::filesystem::recursive_directory_iterator(m.maison.chemin()))
        EXPECT_EQ(entree.path().filename().string().find("notes"), std::string::npos) << entree.path();
}

// ------------------------------------------------ the shell's own choice

namespace fs = std::filesystem;

// Counts finished and failed downloads alike. Tests wait for this number to grow, then look at the
// last event to learn how the download ended.
std::size_t fins() {
    return static_cast<std::size_t>(std::ranges::count_if(
        journal().evenements, [](const Evenement &e) { return e.evenement != platform::DownloadEvent::Requested; }));
}

// The bytes the site serves, fetched outside the engine to compare with the saved file. This
// request also enters the site's records, so a test that counts requests for the same path must
// count them first.
std::string servi(const std::string &chemin) {
    return executer({"curl", "-sk", "https://localhost:8443" + chemin}, {{"PATH", std::getenv("PATH")}});
}

// The program's window on the site, the hook answering `souhait`.
struct Banc {
    // The order of these members matters: the site must answer before the engine opens it, and the
    // folder's path is read from the engine's private home. Destruction runs the other way, so the
    // engine goes before the site.
    SiteDemo demo{"up"};
    Moteur m{1920, 1080, {}, fenetre_qui_telecharge};
    fs::path telechargements = m.maison.chemin() / "Downloads";

    explicit Banc(std::function<std::string(const platform::DownloadRequest &)> souhait = {}) {
        // Without an argument the hook answers an empty string, which leaves the name and folder
        // to the shell. Leaving `souhait` unset would select the hook's default, a path in
        // `dossier`, which these tests do not set.
        journal().souhait =
            souhait ? std::move(souhait) : [](const platform::DownloadRequest &) { return std::string(); };
        if (!m.charge("https://localhost:8443/")) throw std::runtime_error("the site did not open");
    }
    // Clicks a link to `chemin` in the page and waits for the download's end.
    void telecharger(const std::string &chemin) {
        // Counted before the click, so the end of an earlier download cannot be taken for this
        // one's.
        const std::size_t avant = fins();
        (void)m.eval("const a = document.createElement('a'); a.href = " + json(chemin).dump() +
                     "; document.body.appendChild(a); a.click();");
        if (!m.jusqua([&] { return fins() > avant; }, 10000)) throw std::runtime_error("no end for " + chemin);
    }
    // Needs at least one event. The reference is into the journal's vector, so another event may
    // invalidate it.
    const Evenement &derniere() { return journal().evenements.back(); }
};

// The second download finds "notes.txt" taken and gets "notes (1).txt". The expected list is in
// byte order, where the space comes before the dot.
TEST(ChoixDuShell, TheSameNameTwiceGivesAFreeNameInTheDesktopsStyle) {
    Banc b;
    b.telecharger("/telechargements/notes.txt");
    b.telecharger("/telechargements/notes.txt");
    EXPECT_EQ(file_names(b.telechargements), (std::vector<std::string>{"notes (1).txt", "notes.txt"}));
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    EXPECT_EQ(b.derniere().chemin, (b.telechargements / "notes (1).txt").string());
    const std::string attendu = servi("/telechargements/notes.txt");
    ASSERT_FALSE(attendu.empty());
    EXPECT_EQ(read_file(b.telechargements / "notes.txt"), attendu);
    EXPECT_EQ(read_file(b.telechargements / "notes (1).txt"), attendu);
}

struct CasSouhait {
    const char *nom;
    std::string souhait; // what the hook answers; "{dl}" is the download folder
    std::string attendu; // the file written, in the download folder
};

// Lets the test framework print a case by its name instead of dumping its bytes.
std::ostream &operator<<(std::ostream &os, const CasSouhait &c) {
    return os << c.nom;
}

class SouhaitDuCrochet : public testing::TestWithParam<CasSouhait> {};

// Whatever the hook answers, an existing file is never replaced.
TEST_P(SouhaitDuCrochet, NeverReplacesAFile) {
    const CasSouhait cas = GetParam();
    fs::path dl;
    // `dl` is captured by reference because the download folder is known only once the bench
    // exists. It is filled in just below, before the first download calls this function.
    Banc b([&](const platform::DownloadRequest &) {
        std::string s = cas.souhait;
        // The four characters of "{dl}" are replaced by the real folder: "{dl}/notes.txt" becomes
        // an absolute path to the file that is already there.
        if (s.starts_with("{dl}")) s.replace(0, 4, dl.string());
        return s;
    });
    dl = b.telechargements;
    write_file(dl / "notes.txt", "le fichier de l'utilisatrice\n");
    b.telecharger("/telechargements/notes.txt");
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    EXPECT_EQ(b.derniere().chemin, (dl / cas.attendu).string());
    EXPECT_EQ(read_file(dl / "notes.txt"), "le fichier de l'utilisatrice\n");
    EXPECT_EQ(read_file(dl / cas.attendu), servi("/telechargements/notes.txt"));
    // Exactly two files: no partial file or extra copy remains. Each expected name sorts before
    // "notes.txt", so one list order fits all the cases.
    EXPECT_EQ(file_names(dl), (std::vector<std::string>{cas.attendu, "notes.txt"}));
}

// In the first five cases the wish comes down to "notes.txt", which is taken: "../../notes.txt"
// loses its folders and ".notes.txt" its leading dot. Only the last case asks for a free plain
// name, and it gets that name unchanged.
INSTANTIATE_TEST_SUITE_P(Souhaits, SouhaitDuCrochet,
                         testing::Values(CasSouhait{"aucun", "", "notes (1).txt"},
                                         CasSouhait{"relatif", "notes.txt", "notes (1).txt"},
                                         CasSouhait{"relatif_avec_dossiers", "../../notes.txt", "notes (1).txt"},
                                         CasSouhait{"absolu_existant", "{dl}/notes.txt", "notes (1).txt"},
                                         CasSouhait{"nom_cache", "{dl}/.notes.txt", "notes (1).txt"},
                                         CasSouhait{"autre_nom", "{dl}/compte-rendu.txt", "compte-rendu.txt"}),
                         support::NamedBy<&CasSouhait::nom>{});

TEST(ChoixDuShell, ADownloadThatFailsHalfwayLeavesNoFile) {
    Banc b;
    b.telecharger("/coupe/gros.bin");
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Failed);
    // The message is evaluated only when the check fails, that is when the list has a first
    // element.
    EXPECT_TRUE(file_names(b.telechargements).empty()) << file_names(b.telechargements)[0];
    // The connection was cut after part of the file had arrived.
    EXPECT_EQ(b.demo.compter("/coupe/gros.bin"), 1u);
}

TEST(ChoixDuShell, APopUpsDownloadGoesThroughTheSameHookAndRules) {
    Banc b;
    write_file(b.telechargements / "notes.txt", "le fichier de l'utilisatrice\n");
    (void)b.m.eval("const w = window.open('/api/fenetre');"
                   "await new Promise(fini => { const t = setInterval(() => {"
                   "  if (w.location.pathname === '/api/fenetre' && w.document.readyState === 'complete') {"
                   "    clearInterval(t); fini(); } }, 50); });"
                   "const a = w.document.createElement('a'); a.href = '/telechargements/notes.txt';"
                   "w.document.body.appendChild(a); a.click();");
    // The bench has made no other download, so the first end recorded is the pop-up's.
    ASSERT_TRUE(b.m.jusqua([&] { return fins() == 1; }, 10000)) << b.demo.requetes().dump();
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    EXPECT_EQ(b.derniere().chemin, (b.telechargements / "notes (1).txt").string());
    EXPECT_EQ(read_file(b.telechargements / "notes.txt"), "le fichier de l'utilisatrice\n");
    EXPECT_EQ(file_names(b.telechargements), (std::vector<std::string>{"notes (1).txt", "notes.txt"}));
}

// Without a download folder the engine would write into the home folder.
void rien_dans_le_dossier_personnel(const std::string &configuration) {
    // The bench comes first because its engine creates the private home that the configuration is
    // written into. An empty `configuration` writes no file and leaves the desktop folders unset.
    Banc b;
    if (!configuration.empty()) {
        write_file(b.m.maison.chemin() / "config" / "user-dirs.dirs", configuration);
        // GLib keeps the special folders in memory once read, and the engine runs in this process,
        // so the new file would go unnoticed without this call.
        g_reload_user_special_dirs_cache();
    }
    b.telecharger("/telechargements/notes.txt");
    EXPECT_EQ(b.derniere().chemin, (b.telechargements / "notes.txt").string());
    EXPECT_TRUE(fs::is_regular_file(b.telechargements / "notes.txt"));
    EXPECT_FALSE(fs::exists(b.m.maison.chemin() / "notes.txt"));
}

TEST(ChoixDuShell, WithoutADownloadFolderNothingLandsInTheHomeFolder) {
    rien_dans_le_dossier_personnel("");
}

// "$HOME/" names the home folder itself. The shell must fall back to "Downloads", as it does with
// no configuration at all.
TEST(ChoixDuShell, ADownloadFolderThatIsTheHomeFolderIsNotUsed) {
    rien_dans_le_dossier_personnel("XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
}

// The test never creates the folder, so the download succeeds only if the shell does. The accented
// name also checks that the path survives the configuration file and the event unchanged.
TEST(ChoixDuShell, TheConfiguredDownloadFolderIsCreatedWhenMissing) {
    Banc b;
    write_file(b.m.maison.chemin() / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    g_reload_user_special_dirs_cache();
    b.telecharger("/telechargements/notes.txt");
    EXPECT_EQ(b.derniere().chemin, (b.m.maison.chemin() / "Téléchargements" / "notes.txt").string());
    EXPECT_EQ(read_file(b.m.maison.chemin() / "Téléchargements" / "notes.txt"), servi("/telechargements/notes.txt"));
}

// ------------------------------------- a frame of another origin in a site page

constexpr const char *page_avec_cadre = "https://localhost:8443/test/cadre-etranger?src=";

std::string cadre_hostile(const std::string &action) {
    return std::string(page_avec_cadre) + "https%3A%2F%2F127.0.0.1%3A8443%2Fattaque%3Faction%3D" + action;
}

// Looks once, without waiting: callers repeat it inside `jusqua`. The object check comes first
// because value() throws on any other JSON type.
bool rapport_recu(SiteDemo &demo, const std::string &etape) {
    for (auto &r : demo.rapports())
        if (r.is_object() && r.value("etape", "") == etape) return true;
    return false;
}

TEST(CadreEtranger, ADownloadWithoutAClickIsRefusedAndTheUsersFileStays) {
    Banc b;
    // Must come before the navigation, or the frame's address would fail its certificate check and
    // the attempt would never run.
    platform::test_hooks::trust_test_certificate_for(*b.m.app, "127.0.0.1");
    write_file(b.telechargements / "notes.txt", "le fichier de l'utilisatrice\n");
    (void)b.m.eval("location.href = " + json(cadre_hostile("telecharger")).dump());
    // Both conditions are needed: the report shows that the frame did ask for the download, and
    // the end shows that the engine has dealt with it.
    ASSERT_TRUE(b.m.jusqua([&] { return rapport_recu(b.demo, "telechargement-demande") && fins() == 1; }, 10000))
        << b.demo.rapports().dump();
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Failed);
    // The blob address carries the origin that made it, which proves that the refused download
    // came from the frame and not from the site's page. Searching back from position 0 tests the
    // prefix only.
    EXPECT_EQ(b.derniere().adresse.rfind("blob:https://127.0.0.1:8443/", 0), 0u) << b.derniere().adresse;
    EXPECT_EQ(read_file(b.telechargements / "notes.txt"), "le fichier de l'utilisatrice\n");
    EXPECT_EQ(file_names(b.telechargements), std::vector<std::string>{"notes.txt"});
}

// The counterpart of the test above: also a blob and no click, but made by the site's own page, so
// it is saved under a free name.
TEST(CadreEtranger, TheSitesOwnDownloadWithoutAClickStillLandsBesideTheUsersFile) {
    Banc b;
    write_file(b.telechargements / "notes.txt", "le fichier de l'utilisatrice\n");
    // After an await the engine no longer counts the script's call as a click.
    (void)b.m.eval("await fetch('/api/sante'); const a = document.createElement('a');"
                   "a.href = URL.createObjectURL(new Blob(['du site\\n'])); a.download = 'notes.txt';"
                   "document.body.appendChild(a); a.click();");
    ASSERT_TRUE(b.m.jusqua([&] { return fins() == 1; }, 10000));
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    EXPECT_EQ(read_file(b.telechargements / "notes (1).txt"), "du site\n");
    EXPECT_EQ(read_file(b.telechargements / "notes.txt"), "le fichier de l'utilisatrice\n");
}

// A frame of another origin that starts a download the engine cannot trace
// to it (a data: address, a link that sends no referrer) gets no more than
// one whose origin is known: nothing without a click, and with a click a
// file that is saved but never opened by itself.
class DownloadSansOrigine : public testing::TestWithParam<const char *> {};

// Two rounds in one session: the plain action must fail and leave no file, then the same action
// with "-clic" must be saved. "telecharger-data" is thus followed by "telecharger-data-clic".
TEST_P(DownloadSansOrigine, NeedsAClickAndNeverOpensByItself) {
    const std::string action = GetParam();
    Banc b;
    platform::test_hooks::trust_test_certificate_for(*b.m.app, "127.0.0.1");
    (void)b.m.eval("location.href = " + json(cadre_hostile(action)).dump());
    ASSERT_TRUE(b.m.jusqua([&] { return rapport_recu(b.demo, "telechargement-demande") && fins() == 1; }, 10000))
        << b.demo.rapports().dump();
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Failed);
    EXPECT_TRUE(file_names(b.telechargements).empty());

    (void)b.m.eval("location.href = " + json(cadre_hostile(action + "-clic")).dump());
    ASSERT_TRUE(b.m.charge(cadre_hostile(action + "-clic")));
    // The second frame has loaded (the first one reported its load too).
    ASSERT_TRUE(b.m.jusqua(
        [&] {
            // Matches the action as well as the step, because the report of the first frame is
            // still in the site's records.
            for (auto &r : b.demo.rapports())
                if (r.is_object() && r.value("attaque", "") == action + "-clic" && r.value("etape", "") == "charge")
                    return true;
            return false;
        },
        10000));
    b.m.cliquer("cadre");
    // Two ends, since the refused download of the first round counts as one.
    ASSERT_TRUE(b.m.jusqua([&] { return fins() == 2; }, 10000)) << b.demo.rapports().dump();
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    // The click was in the frame, not in a page of the site, so the file is saved but does not
    // qualify to be opened by itself.
    EXPECT_FALSE(b.derniere().clic_sur_le_site);
    EXPECT_EQ(file_names(b.telechargements).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cadre, DownloadSansOrigine, testing::Values("telecharger-data", "telecharger-sans-referent"));

TEST(ChoixDuShell, OnlyAClickInASitePageLetsADownloadOpenByItself) {
    Banc b;
    b.telecharger("/telechargements/notes.txt"); // the test's script counts as a click
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    EXPECT_TRUE(b.derniere().clic_sur_le_site);
    (void)b.m.eval("await fetch('/api/sante'); const a = document.createElement('a');"
                   "a.href = URL.createObjectURL(new Blob(['du site\\n'])); a.download = 'sans-clic.txt';"
                   "document.body.appendChild(a); a.click();");
    // The second download starts after an await, so it no longer counts as clicked. It is still
    // saved, and only the flag differs from the first.
    ASSERT_TRUE(b.m.jusqua([&] { return fins() == 2; }, 10000));
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    EXPECT_FALSE(b.derniere().clic_sur_le_site);
}

// The engine writes "<destination>.wkdownload" and renames it at the end: a
// link planted under such a name in the download folder must lead nowhere.
TEST(ChoixDuShell, ALinkPlantedWhereTheEngineWritesIsNeverFollowed) {
    Banc b;
    const fs::path cible = b.m.maison.chemin() / "hors-des-telechargements.txt";
    // The links are planted before any download, when the folder may not exist yet.
    fs::create_directories(b.telechargements);
    // The target does not exist, so a write that followed one of these links would create it, and
    // its presence would give the mistake away.
    for (const char *nom : {"notes.txt.wkdownload", ".notes.txt.part.wkdownload", "notes.txt"})
        fs::create_symlink(cible, b.telechargements / nom);
    b.telecharger("/telechargements/notes.txt");
    EXPECT_EQ(b.derniere().evenement, platform::DownloadEvent::Finished);
    // Looks at the target path itself, without following a link that might be there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cible)));
    // "notes.txt" is a link that leads nowhere, yet its name counts as taken, so the file goes to
    // "notes (1).txt".
    EXPECT_EQ(read_file(b.telechargements / "notes (1).txt"), servi("/telechargements/notes.txt"));
    // The three planted names are still there beside the one new file, so none was removed or
    // replaced to make room.
    EXPECT_EQ(file_names(b.telechargements), (std::vector<std::string>{".notes.txt.part.wkdownload", "notes (1).txt",
                                                                       "notes.txt", "notes.txt.wkdownload"}));
}

} // namespace
