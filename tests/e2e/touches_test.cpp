// The keys a browser user reaches for, with the real binary under Xvfb against
// the demo site: zoom, reload, history (keys and mouse buttons) and printing.
// The site's root sends the program to its keys page, which reports each
// showing and each change of its layout width.

#include "outils.hpp"
#include "site_demo.hpp"

#include <gtest/gtest.h>

using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string titre_impression = "Imprimer";

struct Scene {
    Affichage affichage;
    Dossier maison;
    SiteDemo site{"up"};
    std::optional<Processus> programme;
    unsigned long fenetre = 0;

    // Starts the program, whose first page of the site is `accueil`, and
    // waits until that page has shown.
    explicit Scene(const std::string &accueil) {
        site.accueil(accueil);
        programme.emplace(std::vector<std::string>{(dossier_construction() / "bramolet").string()},
                          environnement(affichage.nom(), maison.chemin()), std::nullopt, true);
        auto trouvee = chercher_fenetre(affichage.nom(), "Bramolet", 30s);
        if (!trouvee) throw std::runtime_error("no window: " + programme->sortie());
        fenetre = *trouvee;
    }

    void touches(const std::string &touches) { envoyer_touches(affichage.nom(), fenetre, {"key", touches}); }
    void bouton(int bouton) {
        envoyer_touches(
            affichage.nom(), fenetre,
            {"mousemove", "--window", std::to_string(fenetre), "400", "400", "click", std::to_string(bouton)});
    }

    // The page's reports of one kind ("affichage", "largeur").
    std::vector<json> rapports(const std::string &evenement) {
        std::vector<json> trouves;
        for (auto &r : site.rapports())
            if (r.is_object() && r["evenement"] == evenement) trouves.push_back(r);
        return trouves;
    }
    // Waits for the n-th report of this kind and returns it.
    std::optional<json> rapport(const std::string &evenement, std::size_t n) {
        std::optional<json> trouve;
        patienter(
            [&] {
                auto tous = rapports(evenement);
                if (tous.size() >= n) trouve = tous[n - 1];
                return trouve.has_value();
            },
            30s);
        return trouve;
    }
    // The addresses the page was shown at, in order.
    std::vector<std::string> affichages() {
        std::vector<std::string> adresses;
        for (auto &r : rapports("affichage"))
            adresses.push_back(r["adresse"]);
        return adresses;
    }
    bool affichages_sont(const std::vector<std::string> &attendus) {
        return patienter([&] { return affichages() == attendus; }, 30s);
    }
    std::size_t chargements(const std::string &query) {
        std::size_t n = 0;
        for (auto &r : site.requetes())
            if (r["chemin"] == "/test/touches" && r["query"] == query && r["methode"] == "GET") ++n;
        return n;
    }
    bool impression_ouverte() {
        int statut = 0;
        const std::string sortie =
            executer({"xdotool", "search", "--onlyvisible", "--name", "^" + titre_impression + "$"},
                     {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}}, &statut);
        return statut == 0 && !sortie.empty();
    }
    // Files that printing to a file would have left in the home folder.
    std::vector<std::filesystem::path> imprimes() {
        std::vector<std::filesystem::path> trouves;
        for (auto &f : std::filesystem::recursive_directory_iterator(maison.chemin()))
            if (f.is_regular_file() && (f.path().extension() == ".pdf" || f.path().extension() == ".ps"))
                trouves.push_back(f.path());
        return trouves;
    }
};

TEST(Zoom, CtrlPlusTwiceNarrowsThePageAndCtrlZeroRestoresIt) {
    Scene s("/test/touches");
    auto premier = s.rapport("affichage", 1);
    ASSERT_TRUE(premier) << s.programme->sortie();
    const int largeur = (*premier)["largeur"];

    s.touches("ctrl+plus");
    auto un = s.rapport("largeur", 1);
    ASSERT_TRUE(un);
    s.touches("ctrl+plus");
    auto deux = s.rapport("largeur", 2);
    ASSERT_TRUE(deux);
    EXPECT_LT((*un)["largeur"].get<int>(), largeur);
    EXPECT_LT((*deux)["largeur"].get<int>(), (*un)["largeur"].get<int>());

    s.touches("ctrl+0");
    auto retour = s.rapport("largeur", 3);
    ASSERT_TRUE(retour);
    EXPECT_EQ((*retour)["largeur"].get<int>(), largeur);

    // Ctrl+minus goes below 100 %: the page grows wider than at first.
    s.touches("ctrl+minus");
    auto moins = s.rapport("largeur", 4);
    ASSERT_TRUE(moins);
    EXPECT_GT((*moins)["largeur"].get<int>(), largeur);
}

TEST(Historique, ReloadKeysBackForwardAndTheMouseButtonsStayInTheSite) {
    // The first page goes on by itself to a second one.
    Scene s("/test/touches?suite");
    ASSERT_TRUE(s.affichages_sont({"/test/touches?suite", "/test/touches?etape=2"}))
        << s.site.rapports().dump() << s.programme->sortie();
    ASSERT_EQ(s.chargements("etape=2"), 1u);

    // Each reload is judged by the page's own report before the next key: a
    // key pressed while the reloaded page is still reporting would cancel
    // that report with the page.
    s.touches("F5");
    ASSERT_TRUE(s.affichages_sont({"/test/touches?suite", "/test/touches?etape=2", "/test/touches?etape=2"}))
        << s.site.rapports().dump();
    EXPECT_EQ(s.chargements("etape=2"), 2u) << "reloaded from the site";
    s.touches("ctrl+r");
    ASSERT_TRUE(s.affichages_sont(
        {"/test/touches?suite", "/test/touches?etape=2", "/test/touches?etape=2", "/test/touches?etape=2"}))
        << s.site.rapports().dump();
    EXPECT_EQ(s.chargements("etape=2"), 3u) << "reloaded from the site";

    s.touches("alt+Left");
    ASSERT_TRUE(s.affichages_sont({"/test/touches?suite", "/test/touches?etape=2", "/test/touches?etape=2",
                                   "/test/touches?etape=2", "/test/touches?suite"}));
    s.touches("alt+Right");
    ASSERT_TRUE(s.affichages_sont({"/test/touches?suite", "/test/touches?etape=2", "/test/touches?etape=2",
                                   "/test/touches?etape=2", "/test/touches?suite", "/test/touches?etape=2"}));
    // The mouse's back (8) and forward (9) buttons.
    s.bouton(8);
    ASSERT_TRUE(s.affichages_sont({"/test/touches?suite", "/test/touches?etape=2", "/test/touches?etape=2",
                                   "/test/touches?etape=2", "/test/touches?suite", "/test/touches?etape=2",
                                   "/test/touches?suite"}));
    s.bouton(9);
    EXPECT_TRUE(s.affichages_sont({"/test/touches?suite", "/test/touches?etape=2", "/test/touches?etape=2",
                                   "/test/touches?etape=2", "/test/touches?suite", "/test/touches?etape=2",
                                   "/test/touches?suite", "/test/touches?etape=2"}));
    EXPECT_TRUE(s.programme->vivant());
}

TEST(Impression, CtrlPOpensThePrintDialogAndCancellingPrintsNothing) {
    Scene s("/test/touches");
    ASSERT_TRUE(s.rapport("affichage", 1)) << s.programme->sortie();
    s.touches("ctrl+p");
    auto dialogue = chercher_fenetre(s.affichage.nom(), titre_impression, 30s);
    ASSERT_TRUE(dialogue) << s.programme->sortie();
    envoyer_touches(s.affichage.nom(), *dialogue, {"key", "Escape"});
    EXPECT_TRUE(patienter([&] { return !s.impression_ouverte(); }, 20s));
    EXPECT_TRUE(s.imprimes().empty());
    EXPECT_TRUE(s.programme->vivant());
}

TEST(PagePrioritaire, APageThatKeepsCtrlPGetsNoPrintDialog) {
    Scene s("/test/touches?garder");
    auto premier = s.rapport("affichage", 1);
    ASSERT_TRUE(premier) << s.programme->sortie();
    s.touches("ctrl+p");
    // Keys are handled in order: once the zoom that follows has reached the
    // page, Ctrl+P has been handled too.
    s.touches("ctrl+plus");
    auto largeur = s.rapport("largeur", 1);
    ASSERT_TRUE(largeur);
    EXPECT_LT((*largeur)["largeur"].get<int>(), (*premier)["largeur"].get<int>());
    EXPECT_FALSE(s.impression_ouverte());
}

} // namespace
