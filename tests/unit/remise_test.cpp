// Delivery runs against a page that records its scripts, the waiting list and
// its flags, readiness by host and port, and the program's end after them.

#include "ending_core.hpp"
#include "fake_core.hpp"
#include "files/charge_utile.hpp"
#include "files/remise.hpp"
#include "navigation/quitter.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

using namespace bramolet;
using namespace bramolet::fichiers;

namespace {

// Runs livrer_fichiers against a recording page, then checks the waiting list, the exit that waits
// for it, the site comparison and the page made by page_principale. The recording page answers
// each evaluation from a list set by the test, so a chosen file can be refused or find the window
// elsewhere, and the test compares the exact scripts and the files handed back. EnAttente,
// PagePrete and Remise are shared state: the Attente tests pass them in directly, and the exit
// tests manage them in an app whose posted work is run by hand.
class PageEnregistreuse : public PageCible {
public:
    bool fenetre = true;
    bool site = true;                 // the window shows the site's document at first
    std::vector<Evaluation> reponses; // answer of each evaluation in turn; Faite beyond
    int ramenee = 0;
    std::vector<std::string> scripts;
    std::vector<Chemin> remis;

    bool sur_le_site() override { return site; }
    bool ramener() override {
        // Adds one only when the window exists, so the count is of successful calls.
        ramenee += fenetre;
        return fenetre;
    }
    Evaluation evaluer(const std::string &script) override {
        // The index is the number of scripts recorded so far. HorsDuSite records nothing, so once
        // it is answered, later evaluations get it again.
        const std::size_t n = scripts.size();
        const Evaluation reponse = n < reponses.size() ? reponses[n] : Evaluation::Faite;
        // A refused script is kept too, because it was sent; only a document that is not the
        // site's leaves no trace.
        if (reponse != Evaluation::HorsDuSite) scripts.push_back(script);
        return reponse;
    }
    void remettre(std::vector<Chemin> chemins) override { remis = std::move(chemins); }
};

class Livraison : public ::testing::Test {
protected:
    TempDir dossier;
    PageEnregistreuse page;

    std::string fichier(const std::string &nom, const std::string &contenu) {
        const auto c = (dossier.path() / nom).string();
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is returned.
        std::ofstream(c) << contenu;
        return c;
    }
    std::string grand(const std::string &nom, std::uint64_t taille) {
        const auto c = (dossier.path() / nom).string();
        // resize_file needs an existing file. Creating it empty and then extending it gives the
        // size without writing the bytes.
        std::ofstream(c).close();
        std::filesystem::resize_file(c, taille);
        return c;
    }
    // Expected texts come from script_ouvrir_fichiers itself, so the tests check which calls are
    // made and in what order, not the script's wording.
    static std::string appel(const std::string &nom, const std::string &contenu) {
        return script_ouvrir_fichiers("[" + json_fichier(nom, contenu) + "]", "[]");
    }
    static std::string cloture(const std::vector<std::string> &refus) {
        return script_ouvrir_fichiers("[]", json_refus(refus));
    }
};

TEST_F(Livraison, OneCallPerFileInOrderAndNoClosingCall) {
    livrer_fichiers(page, {fichier("a.pdf", "AAA"), fichier("b.txt", "bé")});
    EXPECT_EQ(page.ramenee, 1);
    EXPECT_EQ(page.scripts, (std::vector<std::string>{appel("a.pdf", "AAA"), appel("b.txt", "bé")}));
}

TEST_F(Livraison, AnEmptyRunBringsTheWindowAndSaysNothingArrived) {
    // With no file there is no refusal either, yet a closing call is made; a run whose files all
    // arrive makes none.
    livrer_fichiers(page, {});
    EXPECT_EQ(page.ramenee, 1);
    EXPECT_EQ(page.scripts, std::vector<std::string>{cloture({})});
}

TEST_F(Livraison, EveryFileRefusedGivesOnlyTheClosingCall) {
    // parti.pdf is never created and gros.pdf is one byte over the limit. Neither gets an
    // evaluation of its own, so the closing call is the first script.
    const auto parti = (dossier.path() / "parti.pdf").string();
    livrer_fichiers(page, {grand("gros.pdf", TAILLE_MAX_FICHIER + 1), parti});
    EXPECT_EQ(page.scripts, std::vector<std::string>{cloture({"gros.pdf", "parti.pdf"})});
}

TEST_F(Livraison, RefusalsFollowTheFilesOrderWhateverTheirCause) {
    // b's record is refused by the web view; c is too large; a and d arrive.
    page.reponses = {Evaluation::Faite, Evaluation::Refusee};
    livrer_fichiers(
        page, {fichier("a.pdf", "1"), fichier("b.pdf", "2"), grand("c.pdf", 41 * 1024 * 1024), fichier("d.pdf", "4")});
    // b's script is listed because the page received it before refusing; c never gets one. The
    // answers beyond the second are Faite, for d and for the closing call.
    EXPECT_EQ(page.scripts, (std::vector<std::string>{appel("a.pdf", "1"), appel("b.pdf", "2"), appel("d.pdf", "4"),
                                                      cloture({"b.pdf", "c.pdf"})}));
}

// Files go to the site's own document only: a window that shows another
// (a blank page, a subdomain's) when the run starts or as it goes gets none,
// and every file that has not reached the page waits again, in order.
TEST_F(Livraison, APageThatIsNotTheSitesGetsNothingAndTheFilesWaitAgain) {
    const std::vector<Chemin> chemins{fichier("a.pdf", "1"), grand("b.pdf", TAILLE_MAX_FICHIER + 1),
                                      fichier("c.pdf", "3"), fichier("d.pdf", "4")};
    page.site = false;
    livrer_fichiers(page, chemins);
    // The site check comes before the window is raised, so a foreign document is not even brought
    // to the front.
    EXPECT_EQ(page.ramenee, 0);
    EXPECT_TRUE(page.scripts.empty());
    EXPECT_EQ(page.remis, chemins);

    PageEnregistreuse partie;
    partie.reponses = {Evaluation::Faite, Evaluation::HorsDuSite};
    livrer_fichiers(partie, chemins);
    EXPECT_EQ(partie.scripts, std::vector<std::string>{appel("a.pdf", "1")});
    // a takes the first answer, b is too large and takes none, and c meets HorsDuSite. b goes back
    // with c and d because the closing call that would have named it was never made.
    EXPECT_EQ(partie.remis, (std::vector<Chemin>{chemins[1], chemins[2], chemins[3]}));
}

TEST_F(Livraison, WithoutTheWindowNothingHappens) {
    page.fenetre = false;
    livrer_fichiers(page, {fichier("a.pdf", "1")});
    EXPECT_TRUE(page.scripts.empty());
}

TEST(Attente, ThePageMustBeReadyAndOnlyOneDelayedDeliveryWaits) {
    EnAttente attente({"/a.pdf"});
    PagePrete prete;
    Remise remise;
    // The file joins the list even though the page is not ready; false tells the caller to
    // schedule nothing, and the flag stays down.
    EXPECT_FALSE(mettre_en_attente(attente, prete, remise, {"/b.pdf"}));
    EXPECT_FALSE(remise.valeur);
    prete.valeur = true;
    // The first call on a ready page returns true and raises the flag, so the next one adds its
    // file but asks for no second delivery.
    EXPECT_TRUE(mettre_en_attente(attente, prete, remise, {"/c.pdf", "/d.pdf"}));
    EXPECT_FALSE(mettre_en_attente(attente, prete, remise, {"/c.pdf"}));
    // Arrival order is kept and duplicates stay: /c.pdf was added twice and comes out twice.
    // Taking the list also empties it.
    EXPECT_EQ(prendre_tout(attente), (std::vector<Chemin>{"/a.pdf", "/b.pdf", "/c.pdf", "/d.pdf", "/c.pdf"}));
    EXPECT_TRUE(prendre_tout(attente).empty());
    remise.valeur = false; // the delayed delivery woke up
    EXPECT_TRUE(mettre_en_attente(attente, prete, remise, {"/e.pdf"}));
}

TEST(Attente, AtRestOnlyWhenNothingWaitsForTheReadyPageOrIsOnItsWay) {
    struct Cas {
        const char *nom;
        bool prete, fichier, remise_prevue;
        int tours;
        bool au_repos;
    };
    // Each middle row sets one reason to wait. The last sets all three, but without a ready page
    // none of them counts.
    const Cas table[] = {
        {"nothing at all", true, false, false, 0, true},
        {"a file waits", true, true, false, 0, false},
        {"a delayed delivery is scheduled", true, false, true, 0, false},
        {"a run is under way", true, false, false, 1, false},
        {"no page yet: waiting files can go nowhere", false, true, true, 1, true},
    };
    for (const auto &c : table) {
        EnAttente attente(c.fichier ? std::vector<std::string>{"/a.pdf"} : std::vector<std::string>{});
        PagePrete prete;
        prete.valeur = c.prete;
        Remise remise;
        remise.valeur = c.remise_prevue;
        EXPECT_EQ(remise_au_repos(attente, prete, remise, c.tours), c.au_repos) << c.nom;
    }
}

class QuitterApresRemise : public ::testing::Test {
protected:
    // Must stay declared before app: make_ending_app sets this pointer while app is initialised,
    // and in the other order the nullptr initialiser would then erase it.
    support::EndingCore *core = nullptr;
    platform::App app = support::make_ending_app(core);
    // Every test starts with one file waiting and a page that is not ready.
    QuitterApresRemise() {
        app.shared().states.manage<EnAttente>(std::vector<std::string>{"/a.pdf"});
        app.shared().states.manage<PagePrete>();
        app.shared().states.manage<Remise>();
    }
};

TEST_F(QuitterApresRemise, WaitsUntilTheHandedOverFilesReachedTheReadyPage) {
    app.state<PagePrete>().valeur = true;
    // Ends nothing yet but posts a check. Each run_next below runs one check, which posts another
    // as long as the delivery is not at rest.
    navigation::quitter_apres_remise(app, 0);
    EXPECT_FALSE(core->exiting());
    ASSERT_TRUE(core->run_next()); // a check on the UI thread: the file still waits
    EXPECT_FALSE(core->exiting());
    (void)prendre_tout(app.state<EnAttente>()); // gone from the list, but another
    app.state<Remise>().valeur = true;          // delivery is scheduled
    ASSERT_TRUE(core->run_next());
    EXPECT_FALSE(core->exiting());
    app.state<Remise>().valeur = false; // and has handed its files to the page
    ASSERT_TRUE(core->run_next());
    EXPECT_TRUE(core->exiting());
}

TEST_F(QuitterApresRemise, EndsAtOnceWithoutAPageOfTheSite) {
    // The file still waits, but with no ready page the delivery counts as at rest, so the end
    // comes without any posted check.
    navigation::quitter_apres_remise(app, 0); // no page of the site yet
    EXPECT_TRUE(core->exiting());
}

TEST_F(QuitterApresRemise, GivesUpWaitingAfterItsPatience) {
    app.state<PagePrete>().valeur = true;
    // The file never leaves the list. With a patience of zero, the first check finds the time used
    // up and ends the program.
    navigation::quitter_apres_remise(app, 0, std::chrono::milliseconds(0));
    ASSERT_TRUE(core->run_next());
    EXPECT_TRUE(core->exiting());
}

TEST(PageDuSite, SameHostAndPortWhateverTheSchemeAndPath) {
    const auto site = *platform::parse_url("https://localhost:8443/");
    const std::vector<std::pair<const char *, bool>> table{
        {"https://localhost:8443/", true},
        {"https://localhost:8443/app/x?y#z", true},
        {"http://localhost:8443/", true},
        {"https://LOCALHOST:8443/", true},
        {"https://localhost/", false},
        {"https://localhost:8444/", false},
        {"https://a.localhost:8443/", false},
        {"https://127.0.0.1:8443/", false},
        {"bramolet://localhost/index.html", false},
    };
    for (const auto &[adresse, attendu] : table)
        EXPECT_EQ(page_du_site(*platform::parse_url(adresse), site), attendu) << adresse;

    // Without a written port the https default applies, so an explicit 443 matches. about:blank
    // has no host to compare.
    const auto defaut = *platform::parse_url("https://bramolet.fr/");
    EXPECT_TRUE(page_du_site(*platform::parse_url("https://bramolet.fr:443/x"), defaut));
    EXPECT_FALSE(page_du_site(*platform::parse_url("https://bramolet.fr:8443/"), defaut));
    EXPECT_FALSE(page_du_site(*platform::parse_url("https://www.bramolet.fr/"), defaut));
    EXPECT_FALSE(page_du_site(*platform::parse_url("about:blank"), defaut));
}

TEST(PagePrincipale, AnswersFromTheUiThreadAndNeverHangsWhenTheLoopIsGone) {
    support::FakeCore *core = nullptr;
    auto app = support::make_fake_app(core);
    auto page = page_principale(app);
    // Without a window the run stops at once.
    auto ramenee = std::async(std::launch::async, [&] { return page->ramener(); });
    // This thread plays the UI loop. ramener blocks on its own thread until the posted work has
    // run, so get() must come after this call.
    ASSERT_TRUE(core->run_next());
    EXPECT_FALSE(ramenee.get());
    // A loop that ended drops the work unrun: the run's thread wakes anyway.
    core->drop_posts();
    auto evaluee = std::async(std::launch::async, [&] { return page->evaluer("1"); });
    // Work that is dropped gives no answer, and evaluer then reports Refusee instead of blocking.
    EXPECT_EQ(evaluee.get(), Evaluation::Refusee);
}

} // namespace
