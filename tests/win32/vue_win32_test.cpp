// The Win32 backend's web view against the fake engine (tests/win32/
// faux_moteur): the program's own window, its policy and its pages, with
// hooks that record what the program would be told. Each case plays what
// the page or the engine does and reads what the backend answered.

#include "boites_essai.hpp"
#include "pilote.hpp"
#include "platform/assets.hpp"
#include "platform/facts.hpp"
#include "platform/testing.hpp"
#include "platform/win32/win32.hpp"
#include "platform/win32/window-win32.hpp"
#include "shell/configuration.hpp"
#include "shell/hooks.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;
namespace fm = faux_moteur;
using nlohmann::json;

// One fake engine serves the whole process, so views, creations and the installed flag outlive the
// test that made them. That is why each setup here starts with reinitialiser.
fm::FauxMoteur &moteur() {
    return *faux_moteur_pilote();
}

// Text crosses between two encodings here: the fake engine takes and gives UTF-16, while the
// hooks, the settings and the journal hold UTF-8. Comparisons are made on the UTF-8 side in most
// cases, through etroit.
std::wstring large(const std::string &texte) {
    return win32::wide_of_utf8(texte);
}
std::string etroit(const std::wstring &texte) {
    return win32::utf8_of_wide(texte);
}

// What the hooks heard.
struct Journal {
    std::vector<std::string> navigations;
    std::vector<std::string> chargements; // "debut <url>", "fin <url>"
    std::vector<std::string> echecs;
    // Holds nullopt for a crash told without an address, which keeps it distinct from an empty
    // address.
    std::vector<std::optional<std::string>> pannes;
    std::vector<std::string> fenetres;
    // The string is the path the hook was given with the event. For Finished it is where the file
    // ended up, and the download test reads the file back from there.
    std::vector<std::pair<DownloadEvent, std::string>> telechargements;
    std::vector<PermissionRequest> permissions;
    // Kept instead of called, so the request stays open until the test answers. A second request
    // would replace it, and the first could then no longer be answered from here.
    std::function<void(bool)> reponse_permission;
    // Read when the hook runs, so a test sets it before it calls nouvelle_fenetre on the view.
    NewWindowAnswer nouvelle_fenetre = NewWindowAnswer::Deny;
    bool montrer_echec = true;
};

// Gives each test a real window on the fake engine, already showing the shell's first page. A
// fatal failure in SetUp makes GoogleTest skip the test's body but still run TearDown, so TearDown
// has to cope with members that were not filled.
class Vue : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before anything is built: views left by an earlier test would break the count of
        // exactly one view below, and front() could return the wrong one.
        moteur().reinitialiser();
        config_ = shell::configuration_shell();
        // The data and cache folders are resolved from the identifier. With the process id in it,
        // two runs at the same time do not share folders, and TearDown can delete them without
        // touching those of an installed program.
        config_.identifier = "fr.bramolet.vue-" + std::to_string(::GetCurrentProcessId()) + ".windows";
        Builder builder;
        auto built = builder.build(config_);
        ASSERT_TRUE(built.has_value()) << built.error().text;
        app_ = *built;
        // reglages reads config_ for the address of the first page, so the configuration must be
        // complete by now.
        auto fenetre = app_->create_window(reglages());
        ASSERT_TRUE(fenetre.has_value()) << fenetre.error().text;
        fenetre_ = *fenetre;
        ASSERT_EQ(moteur().vues().size(), 1u);
        // Stays on this first view for the whole test. Where the engine is replaced, the new view
        // has to be fetched from moteur().vues() again.
        vue_ = moteur().vues().front();
        // The window's first page, asked as the window shows.
        ASSERT_TRUE(fm::attendre([&] { return etroit(vue_->source()) == locale(); }));
    }
    void TearDown() override {
        // The window goes before the application that made it, and both before the folders they
        // may still be using are removed.
        fenetre_.reset();
        app_.reset();
        // With an error code, remove_all reports a failure here instead of throwing, so a folder
        // that cannot be deleted does not fail the test.
        std::error_code ignored;
        if (auto paths = resolve_paths(config_.identifier)) {
            fs::remove_all(paths->data_dir, ignored);
            fs::remove_all(paths->cache_dir, ignored);
        }
    }

    // The hooks capture the fixture by pointer and write into journal_, so a window made from
    // these settings must not outlive the fixture. TearDown releases it in time.
    WindowSettings reglages() {
        WindowSettings s;
        s.label = "principale";
        s.url = local_asset_url(config_.local_assets, "/index.html");
        s.title = "Bramolet";
        s.inner_size = {800, 600};
        s.min_inner_size = {400, 300};
        // An uncommon colour with three different channels, so that a swap of channels shows when
        // the view's background is compared.
        s.background = {0x12, 0x34, 0x56, 255};
        s.initialization_script = "window.essai = 1;";
        s.top_level = shell::politique_vue();
        WebViewHooks &h = s.hooks;
        h.navigation = [this](const Url &url) {
            journal_.navigations.push_back(url.href);
            // False comes with the view staying where it is in the cases that reach this hook. The
            // policy's own refusals do not come here, which is how the tests tell the two apart.
            return false;
        };
        h.page_load = [this](PageLoad quand, const Url &url) {
            journal_.chargements.push_back((quand == PageLoad::Started ? "debut " : "fin ") + url.href);
        };
        h.load_failed = [this](const Url &url) {
            journal_.echecs.push_back(url.href);
            return journal_.montrer_echec;
        };
        h.page_crashed = [this](const std::optional<Url> &montree) {
            journal_.pannes.push_back(montree ? std::optional(montree->href) : std::nullopt);
        };
        h.new_window = [this](Url url, NewWindowFeatures) {
            journal_.fenetres.push_back(url.href);
            return journal_.nouvelle_fenetre;
        };
        h.download = [this](DownloadEvent quoi, const DownloadRequest &, const std::string &chemin) {
            journal_.telechargements.emplace_back(quoi, chemin);
            return DownloadDecision{};
        };
        // Taking the answer without calling it plays a user who has not decided yet.
        h.permission = [this](PermissionRequest demande, std::function<void(bool)> reponse) {
            journal_.permissions.push_back(std::move(demande));
            journal_.reponse_permission = std::move(reponse);
        };
        return s;
    }

    std::string site(const std::string &chemin = "/") const { return "https://localhost:8443" + chemin; }
    std::string locale(const std::string &chemin = "/index.html") const {
        return local_asset_url(config_.local_assets, chemin);
    }

    // The view shows this page of the site, as after the start page handed over.
    void montrer(const std::string &adresse) {
        // The Referer is the shell's own start page, which is what lets this navigation without a
        // click through the policy. The assertions return from this helper alone; the calling test
        // goes on after a failure.
        auto issue = vue_->naviguer({large(adresse), false, {}, {{L"Referer", large(locale())}}});
        ASSERT_TRUE(fini(issue));
        ASSERT_FALSE(issue->annulee) << adresse;
    }

    // The bridge's answer to a request posted by the top document at `source`.
    json demander(fm::FausseVue *vue, const std::string &source, const std::string &operation) {
        // Counted first, because the view keeps its earlier messages. Anything but exactly one new
        // message gives a null JSON value, which matches no expected answer.
        const std::size_t avant = vue->messages_postes().size();
        // href names the shell's page and top is true whatever the source is. A request sent from
        // elsewhere thus makes a false claim, and its refusal shows that the source decided.
        const json requete{
            {"operation", operation}, {"args", nullptr}, {"href", locale()}, {"top", true}, {"window", "principale"}};
        // The request is encoded twice: it is dumped to text, and that text becomes the "request"
        // string of an outer object whose id, 3, comes back in the answer. A true result says the
        // message was delivered, not that it was allowed, since refused requests pass here too.
        EXPECT_TRUE(vue->message_web(large(source), large(json{{"id", 3}, {"request", requete.dump()}}.dump())));
        const auto postes = vue->messages_postes();
        if (postes.size() != avant + 1) return json();
        return json::parse(etroit(postes.back()));
    }

    // Once the engine has done with it, its deferrals completed.
    template <class Issue> static bool fini(const std::shared_ptr<const Issue> &issue) {
        // Reads the shared outcome again at each try, as the engine side fills it in later. Fields
        // such as annulee or etat are final once this has returned true.
        return fm::attendre([&] { return issue->terminee; });
    }

    ShellConfig config_;
    // Members are destroyed in reverse order, so journal_ would go before the window whose hooks
    // write to it. TearDown therefore resets the window and the application by hand.
    std::optional<App> app_;
    std::shared_ptr<Window> fenetre_;
    fm::FausseVue *vue_ = nullptr;
    Journal journal_;
};

TEST_F(Vue, IsMadeInTheWindowWithTheShellsScriptsPagesAndSettings) {
    const auto creations = moteur().creations();
    ASSERT_EQ(creations.size(), 1u) << "one environment for the process";
    EXPECT_FALSE(creations[0].dossier_navigateur.has_value()) << "no private copy of the engine";
    ASSERT_TRUE(creations[0].dossier_donnees.has_value());
    const auto paths = resolve_paths(config_.identifier).value();
    // The engine's profile lies under the cache folder, so TearDown must remove that one as well
    // as the data folder.
    EXPECT_EQ(fs::path(*creations[0].dossier_donnees), paths.cache_dir / L"EBWebView");
    EXPECT_NE(paths.cache_dir.parent_path(), paths.data_dir.parent_path()) << "local, not roaming";

    const HWND fenetre = win32::window_handle(*fenetre_);
    EXPECT_EQ(vue_->parent(), fenetre);
    RECT client;
    ::GetClientRect(fenetre, &client);
    // A client rectangle starts at 0,0, so equality means the view fills the window. std::data on
    // the braced list yields a pointer to a temporary RECT, which lives until the end of this full
    // expression and so through the call.
    EXPECT_TRUE(::EqualRect(&client, std::data({vue_->bornes()})));
    EXPECT_TRUE(vue_->visible());
    EXPECT_TRUE(vue_->depot_externe()) << "dropped files reach the page";
    const COREWEBVIEW2_COLOR fond = vue_->couleur_fond();
    // The engine's structure puts alpha first while the settings put it last: {0x12, 0x34, 0x56,
    // 255} is expected as {255, 0x12, 0x34, 0x56}.
    EXPECT_EQ((std::array{fond.A, fond.R, fond.G, fond.B}), (std::array<BYTE, 4>{255, 0x12, 0x34, 0x56}));
    EXPECT_EQ(vue_->reglages().outils_developpement, config_.developer_tools);

    // Every script returns at once outside the top frame.
    const auto scripts = vue_->scripts_document();
    // The window's own initialization script comes last, at index 2, after two that the settings
    // did not supply.
    ASSERT_EQ(scripts.size(), 3u);
    for (const auto &script : scripts)
        EXPECT_TRUE(script.starts_with(L"if (window === window.top)")) << etroit(script).substr(0, 80);
    EXPECT_NE(scripts[2].find(L"window.essai = 1;"), std::wstring::npos);
    EXPECT_EQ(vue_->filtres(), (std::vector<fm::Filtre>{{large(locale("/*")), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL}}));
    EXPECT_EQ(etroit(vue_->source()), locale()) << "the window's first page";
    EXPECT_EQ(fenetre_->web_view().document_url().value().href, locale());
}

TEST_F(Vue, ClosedWithItsWindow) {
    // The fixture still holds the closed window, and the fake view can still be read. That allows
    // the checks below: calls on a closed window must return an error.
    ASSERT_TRUE(fenetre_->close().has_value());
    EXPECT_TRUE(vue_->fermee());
    EXPECT_FALSE(fenetre_->web_view().alive());
    EXPECT_FALSE(fenetre_->evaluate("1").has_value());
}

struct CasNavigation {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    std::string nom;
    std::string adresse;
    std::string referent; // "" : none sent
    // An empty string means the header is absent, not sent empty.
    std::string sec_fetch_site;
    bool par_utilisateur;
    bool montree; // the view goes there
    bool crochet; // the program's navigation hook hears of it
};

// Joins the window fixture to the table, so each row runs with a window and a journal of its own.
class Navigations : public Vue, public ::testing::WithParamInterface<CasNavigation> {};

TEST_P(Navigations, FollowThePolicy) {
    const auto &c = GetParam();
    // Gives a known page to fall back on: a stopped navigation must leave the view at /accueil.
    montrer(site("/accueil"));
    fm::Navigation navigation{large(c.adresse), c.par_utilisateur, {}, {}};
    if (!c.referent.empty()) navigation.en_tetes.emplace_back(L"Referer", large(c.referent));
    if (!c.sec_fetch_site.empty()) navigation.en_tetes.emplace_back(L"Sec-Fetch-Site", large(c.sec_fetch_site));
    const auto issue = vue_->naviguer(navigation);
    ASSERT_TRUE(fini(issue));
    EXPECT_EQ(!issue->annulee, c.montree);
    EXPECT_EQ(etroit(vue_->source()), c.montree ? c.adresse : site("/accueil"));
    // The whole list is compared, so this also shows that the start page and the move to /accueil
    // did not reach the hook.
    EXPECT_EQ(journal_.navigations, c.crochet ? std::vector<std::string>{c.adresse} : std::vector<std::string>{});
    // A stopped navigation is no page that loaded.
    EXPECT_EQ(std::ranges::count(journal_.chargements, "fin " + c.adresse), c.montree ? 1 : 0);
}

// Rows are best read in pairs. The quit path with a Referer of the site reaches the hook, and the
// same address with a Referer from elsewhere reaches nothing, though the view stays put both
// times. A row with both flags false is a navigation dropped without telling the program.
INSTANTIATE_TEST_SUITE_P(
    Cas, Navigations,
    ::testing::Values(CasNavigation{"a_page_of_the_site", "https://localhost:8443/dossiers",
                                    "https://localhost:8443/accueil", "same-origin", true, true, false},
                      CasNavigation{"another_site_goes_to_the_browser", "https://ailleurs.example/",
                                    "https://localhost:8443/accueil", "", true, false, true},
                      CasNavigation{"the_quit_path_from_the_site", "https://localhost:8443/__quitter",
                                    "https://localhost:8443/accueil", "", false, false, true},
                      CasNavigation{"the_quit_path_from_a_frame_elsewhere", "https://localhost:8443/__quitter",
                                    "https://ailleurs.example/cadre", "", false, false, false},
                      CasNavigation{"the_update_path_from_nobody", "https://localhost:8443/__mise_a_jour", "", "",
                                    false, false, false},
                      CasNavigation{"a_frame_elsewhere_replacing_the_page", "https://localhost:8443/autre",
                                    "https://ailleurs.example/cadre", "cross-site", false, false, false},
                      CasNavigation{"a_blank_page_after_a_click", "about:blank", "", "", true, false, false},
                      CasNavigation{"the_shells_start_page_again", "https://bramolet.localhost/index.html?retour=x", "",
                                    "none", false, true, false}),
    [](const auto &info) { return info.param.nom; });

TEST_F(Vue, ALoadThatFailsIsToldAndNotReportedAsLoaded) {
    // Registered for the site's root, yet it makes the load of /accueil fail: the setting covers
    // more than the exact address.
    moteur().injoignable(large(site("/")), COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    const auto issue = vue_->naviguer({large(site("/accueil")), false, {}, {{L"Referer", large(locale())}}});
    ASSERT_TRUE(fini(issue));
    EXPECT_FALSE(issue->succes);
    EXPECT_EQ(journal_.echecs, std::vector<std::string>{site("/accueil")});
    EXPECT_EQ(std::ranges::count(journal_.chargements, "fin " + site("/accueil")), 0);
    // The start was told before the failure was known, so a "debut" without its "fin" is a normal
    // sequence for the program.
    EXPECT_EQ(std::ranges::count(journal_.chargements, "debut " + site("/accueil")), 1);
}

TEST_F(Vue, TheShellsPagesAreServedToItselfAndRefusedToOtherSites) {
    const EmbeddedAsset *accueil = find_embedded_asset(std::span(config_.assets, config_.asset_count), "/index.html");
    ASSERT_NE(accueil, nullptr);
    const auto servie = vue_->requete({large(locale()), L"GET", {{L"Sec-Fetch-Site", L"none"}}});
    ASSERT_TRUE(servie->filtree);
    ASSERT_TRUE(servie->reponse.has_value());
    EXPECT_EQ(servie->reponse->statut, 200);
    EXPECT_EQ(servie->reponse->corps, std::string(accueil->bytes));
    // Stays false when the header is missing, so a missing type fails like a wrong one.
    bool type = false;
    for (const auto &[nom, valeur] : servie->reponse->en_tetes)
        if (nom == L"Content-Type") type = valeur == L"text/html; charset=utf-8";
    EXPECT_TRUE(type) << "texts are sent as UTF-8";

    // From another site's page, even with an address of its own.
    const auto refusee = vue_->requete({large(locale("/logo-texte.png")),
                                        L"GET",
                                        {{L"Sec-Fetch-Site", L"cross-site"}, {L"Referer", large(site("/"))}},
                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE});
    ASSERT_TRUE(refusee->reponse.has_value());
    EXPECT_EQ(refusee->reponse->statut, 403);
    EXPECT_TRUE(refusee->reponse->corps.empty());
    // The site's own addresses are not the shell's to answer.
    EXPECT_FALSE(vue_->requete({large(site("/")), L"GET", {}})->filtree);
}

TEST_F(Vue, TheBridgeJudgesTheEnginesSourceNotWhatThePageClaims) {
    // The value is itself JSON text inside a string, hence the inner quotes: the page has to
    // decode it a second time to get Bramolet.
    EXPECT_EQ(demander(vue_, locale(), "app_name"), (json{{"id", 3}, {"ok", true}, {"value", "\"Bramolet\""}}));
    const json refus = demander(vue_, "https://ailleurs.example/", "app_name");
    EXPECT_EQ(refus["ok"], false);
    EXPECT_EQ(refus["error"], "not allowed: app_name for https://ailleurs.example");
    // What posts no request of ours gets nothing back.
    const std::size_t avant = vue_->messages_postes().size();
    // Posted as an object rather than a string, and the next one is a string that is not JSON.
    // Neither may produce even an error answer.
    EXPECT_TRUE(vue_->message_web_json(large(locale()), L"{\"id\":4}"));
    EXPECT_TRUE(vue_->message_web(large(locale()), L"bonjour"));
    EXPECT_EQ(vue_->messages_postes().size(), avant);
}

TEST_F(Vue, ANewWindowThatTheProgramDeniesOpensNothing) {
    montrer(site("/accueil"));
    journal_.nouvelle_fenetre = NewWindowAnswer::Deny;
    const auto issue = vue_->nouvelle_fenetre({large("https://ailleurs.example/doc"), true, {}, false});
    ASSERT_TRUE(fini(issue));
    // Both checks are needed. An event left unhandled would let the engine open a window of its
    // own, and a handled one with a new view would be a pop-up.
    EXPECT_TRUE(issue->traitee) << "the engine opens no window of its own";
    EXPECT_EQ(issue->nouvelle, nullptr);
    EXPECT_EQ(journal_.fenetres, std::vector<std::string>{"https://ailleurs.example/doc"});
    EXPECT_EQ(moteur().vues().size(), 1u);
}

TEST_F(Vue, AnAllowedPopUpFollowsItsParentsRulesAndGetsNoGrant) {
    montrer(site("/accueil"));
    journal_.nouvelle_fenetre = NewWindowAnswer::Allow;
    const auto issue = vue_->nouvelle_fenetre({large(site("/fenetre/aide")), true, {}, false});
    ASSERT_TRUE(fini(issue));
    EXPECT_TRUE(issue->traitee);
    ASSERT_NE(issue->nouvelle, nullptr) << "the program's own pop-up holds the page";
    fm::FausseVue *popup = issue->nouvelle;
    EXPECT_NE(popup->parent(), win32::window_handle(*fenetre_));
    // The parent's rules: another site goes to the browser, no command.
    const auto ailleurs = popup->naviguer({L"https://ailleurs.example/", true, {}, {{L"Referer", large(site("/"))}}});
    // Read without waiting, so the decision has to be made while naviguer runs. The entry in the
    // journal shows that the pop-up reports to its parent's hook.
    EXPECT_TRUE(ailleurs->annulee);
    EXPECT_EQ(journal_.navigations, std::vector<std::string>{"https://ailleurs.example/"});
    // The same path with a Referer of the site does reach the hook from the main view, as the
    // table above has it. From a pop-up the list must stay at one entry.
    const auto quitter = popup->naviguer({large(site("/__quitter")), true, {}, {{L"Referer", large(site("/"))}}});
    EXPECT_TRUE(quitter->annulee);
    EXPECT_EQ(journal_.navigations.size(), 1u) << "a pop-up sends no command";
    // The address belongs to the site and the request claims the main window's label, but it comes
    // from the pop-up's view and is refused.
    EXPECT_EQ(demander(popup, site("/fenetre/aide"), "toggle_maximize")["ok"], false);
}

class Telechargements : public Vue {
protected:
    // Plays the path an engine would propose, inside the real download folder of the account
    // running the tests. A test that completes a download must delete the file.
    std::wstring propose(const std::string &nom) { return (current_download_folder() / large(nom)).native(); }
};

TEST_F(Telechargements, ASitesDownloadIsSavedUnderItsNameOnceComplete) {
    montrer(site("/accueil"));
    (void)vue_->naviguer({large(site("/facture.pdf")), true, {}, {{L"Referer", large(site("/accueil"))}}});
    // The navigation just before carries the click and the Referer; the download itself has
    // neither. The two must name the same address and come in this order, as in a browser.
    const auto issue = vue_->telechargement({large(site("/facture.pdf")), L"attachment; filename=facture.pdf",
                                             propose("facture.pdf"), L"application/pdf", "%PDF-1.7"});
    ASSERT_TRUE(fini(issue));
    EXPECT_FALSE(issue->annule);
    EXPECT_TRUE(issue->traite) << "the engine's own bubble stays hidden";
    ASSERT_EQ(journal_.telechargements.size(), 1u);
    EXPECT_EQ(journal_.telechargements[0].first, DownloadEvent::Requested);
    const fs::path chemin(issue->chemin);
    // A separate folder with the final name keeps a half-written file out of the user's folder
    // until the download completes.
    EXPECT_NE(chemin.parent_path(), current_download_folder()) << "written apart first";
    EXPECT_EQ(chemin.filename(), L"facture.pdf");

    ASSERT_TRUE(vue_->finir_telechargement(issue->numero, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED));
    ASSERT_EQ(journal_.telechargements.size(), 2u);
    EXPECT_EQ(journal_.telechargements[1].first, DownloadEvent::Finished);
    // The path comes from the hook rather than from propose, and only its folder is checked, so a
    // final name changed because the first was in use would still pass.
    const fs::path final(large(journal_.telechargements[1].second));
    EXPECT_EQ(final.parent_path(), current_download_folder());
    std::ifstream lu(final, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lu), {}), "%PDF-1.7");
    EXPECT_FALSE(fs::exists(chemin.parent_path())) << "the work folder is gone";
    // Windows refuses to delete a file that this stream still holds open, so it is closed before
    // the removal.
    lu.close();
    fs::remove(final);
}

TEST_F(Telechargements, OneFromAFrameElsewhereWithoutAClickIsRefused) {
    montrer(site("/accueil"));
    (void)vue_->naviguer({L"https://ailleurs.example/x.exe", false, {}, {{L"Referer", L"https://ailleurs.example/"}}});
    // Differs from the accepted download in two ways: no click, and a Referer from another site.
    // The refusal falls before the hook, so the journal stays empty.
    const auto issue = vue_->telechargement(
        {L"https://ailleurs.example/x.exe", L"attachment", propose("x.exe"), L"application/octet-stream", "MZ"});
    ASSERT_TRUE(fini(issue));
    EXPECT_TRUE(issue->annule);
    EXPECT_TRUE(journal_.telechargements.empty()) << "the program is not even asked";
}

TEST_F(Telechargements, OneThatFailsLeavesNothingAndIsTold) {
    montrer(site("/accueil"));
    (void)vue_->naviguer({large(site("/gros.zip")), true, {}, {{L"Referer", large(site("/accueil"))}}});
    const auto issue =
        vue_->telechargement({large(site("/gros.zip")), L"attachment", propose("gros.zip"), L"application/zip", "PK"});
    ASSERT_TRUE(fini(issue));
    ASSERT_FALSE(issue->annule);
    const fs::path chemin(issue->chemin);
    ASSERT_TRUE(vue_->finir_telechargement(issue->numero, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                                           COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED));
    // Requested, then Failed: the program hears of both ends, so whatever it showed at the request
    // can be taken back.
    ASSERT_EQ(journal_.telechargements.size(), 2u);
    EXPECT_EQ(journal_.telechargements[1].first, DownloadEvent::Failed);
    EXPECT_FALSE(fs::exists(chemin.parent_path()));
    // Holds only if the folder had no gros.zip before the test.
    EXPECT_FALSE(fs::exists(current_download_folder() / L"gros.zip")) << "no name held";
}

TEST_F(Vue, OnlyTheBuildsCertificateOnLocalhostIsTrusted) {
    // The cases below need a certificate in the configuration; with an empty one there would be no
    // character to change.
    ASSERT_FALSE(config_.trusted_certificate_pem.empty()) << "the windows preset carries the test certificate";
    const std::wstring pem = large(config_.trusted_certificate_pem);
    EXPECT_EQ(vue_->erreur_certificat({large(site("/")), pem})->action,
              COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
    // The same certificate on another host falls back to the engine's default handling, so host
    // and certificate must both match.
    EXPECT_EQ(vue_->erreur_certificat({L"https://ailleurs.example/", pem})->action,
              COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
    std::wstring autre = pem;
    // Changes the middle character, to B if it was A and to A otherwise, so the text differs from
    // the original whatever stood there.
    autre[autre.size() / 2] = autre[autre.size() / 2] == L'A' ? L'B' : L'A';
    EXPECT_EQ(vue_->erreur_certificat({large(site("/")), autre})->action,
              COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
}

TEST_F(Vue, APageThatCrashedIsToldWithItsAddressAndScriptsWaitForTheNext) {
    montrer(site("/accueil"));
    vue_->processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED);
    EXPECT_TRUE(journal_.pannes.empty()) << "a frame's process leaves the page";
    vue_->processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(journal_.pannes, std::vector<std::optional<std::string>>{site("/accueil")});
    EXPECT_FALSE(fenetre_->evaluate("1").has_value()) << "no page runs it";
    // The program shows its start page again: scripts run once it commits.
    ASSERT_TRUE(fenetre_->web_view().load(parse_url(locale("/index.html?panne=1")).value()).has_value());
    ASSERT_TRUE(fm::attendre([&] { return etroit(vue_->source()) == locale("/index.html?panne=1"); }));
    // Counted once the new page is there, so that the difference of one comes from the call below
    // alone.
    const std::size_t avant = vue_->scripts_executes().size();
    EXPECT_TRUE(fenetre_->evaluate("2").has_value());
    EXPECT_EQ(vue_->scripts_executes().size(), avant + 1);
}

TEST_F(Vue, WhenTheEngineItselfEndsTheWindowGetsANewOneBeforeTheProgramIsTold) {
    montrer(site("/accueil"));
    vue_->processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // Waited for, unlike the crash of a page, which is read at once above: a new engine has to be
    // created before the hook runs.
    ASSERT_TRUE(fm::attendre([&] { return !journal_.pannes.empty(); }));
    EXPECT_EQ(journal_.pannes, std::vector<std::optional<std::string>>{site("/accueil")});
    EXPECT_EQ(moteur().creations().size(), 2u) << "a new engine";
    // The lost view stays in the list, at the front and still in vue_; the replacement is at the
    // back.
    ASSERT_EQ(moteur().vues().size(), 2u);
    fm::FausseVue *nouvelle = moteur().vues().back();
    EXPECT_EQ(nouvelle->parent(), win32::window_handle(*fenetre_));
    EXPECT_TRUE(nouvelle->visible());
    EXPECT_EQ(nouvelle->scripts_document().size(), 3u) << "the shell's scripts again";
    // What the program then loads, the new view shows.
    ASSERT_TRUE(fenetre_->web_view().load(parse_url(locale("/index.html?panne=1")).value()).has_value());
    ASSERT_TRUE(fm::attendre([&] { return etroit(nouvelle->source()) == locale("/index.html?panne=1"); }));
    EXPECT_TRUE(fenetre_->evaluate("1").has_value());
}

TEST_F(Vue, AnElementInFullScreenMakesTheWindowFullScreenAndBack) {
    vue_->plein_ecran(true);
    EXPECT_EQ(fenetre_->is_fullscreen(), true);
    vue_->plein_ecran(false);
    EXPECT_EQ(fenetre_->is_fullscreen(), false);
}

TEST_F(Vue, APermissionIsAskedOfTheProgramAndAnsweredLater) {
    montrer(site("/accueil"));
    const auto issue = vue_->permission({large(site("/accueil")), COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, true});
    // The loop turns (a deferral completed would end the request there):
    // the request still waits for the user.
    int tours = 0;
    // The second post is queued while the first runs, so a count of 2 means the loop turned twice.
    // A request completed by mistake would have ended by then.
    app_->post([&] {
        ++tours;
        app_->post([&] { ++tours; });
    });
    ASSERT_TRUE(fm::attendre([&] { return tours == 2; }));
    EXPECT_FALSE(issue->terminee) << "it waits for the user";
    EXPECT_EQ(issue->etat, COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
    ASSERT_EQ(journal_.permissions.size(), 1u);
    EXPECT_EQ(journal_.permissions[0].kind, PermissionKind::Notifications);
    EXPECT_EQ(journal_.permissions[0].top_document.href, site("/accueil"));
    // Plays the user's late consent through the answer the hook stored.
    journal_.reponse_permission(true);
    ASSERT_TRUE(fini(issue));
    EXPECT_EQ(issue->etat, COREWEBVIEW2_PERMISSION_STATE_ALLOW);

    // What the program does not know how to ask is refused at once.
    const auto inconnue =
        vue_->permission({large(site("/accueil")), COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, true});
    ASSERT_TRUE(fini(inconnue));
    EXPECT_EQ(inconnue->etat, COREWEBVIEW2_PERMISSION_STATE_DENY);
    // Still one: a kind with no counterpart in the program is denied without calling the hook.
    EXPECT_EQ(journal_.permissions.size(), 1u);
}

// The window's child controls of a class, with their texts.
std::vector<std::pair<HWND, std::wstring>> controles(HWND fenetre, const wchar_t *classe) {
    std::vector<std::pair<HWND, std::wstring>> trouves;
    // Hidden controls are left out, so an empty result means the bar is gone from sight. The order
    // of windows_where is kept, and the notice test relies on it: the action's button first, the
    // close button last.
    for (HWND enfant : test_boxes::windows_where(
             fenetre, [classe](HWND e) { return test_boxes::class_of(e) == classe && ::IsWindowVisible(e); }))
        trouves.emplace_back(enfant, test_boxes::text_of(enfant));
    return trouves;
}

TEST_F(Vue, ANoticeBarSitsAboveThePageAndItsButtonRunsOnceItHasClosed) {
    const HWND fenetre = win32::window_handle(*fenetre_);
    int ouvertures = 0;
    ASSERT_TRUE(fenetre_->show_notice({"facture.pdf est dans Téléchargements", {{"Ouvrir", [&] { ++ouvertures; }}}})
                    .has_value());
    const auto textes = controles(fenetre, L"Static");
    ASSERT_EQ(textes.size(), 1u);
    EXPECT_EQ(etroit(textes[0].second), "facture.pdf est dans Téléchargements");
    const auto boutons = controles(fenetre, L"Button");
    ASSERT_EQ(boutons.size(), 2u) << "the action and the close button";
    EXPECT_EQ(etroit(boutons[0].second), "Ouvrir");
    EXPECT_GT(vue_->bornes().top, 0) << "the page starts below the bar";

    // The next notice takes the place of this one.
    ASSERT_TRUE(fenetre_->show_notice({"autre.pdf est dans Téléchargements", {{"Ouvrir", [&] { ouvertures += 10; }}}})
                    .has_value());
    ASSERT_EQ(controles(fenetre, L"Static").size(), 1u);
    const auto second = controles(fenetre, L"Button");
    ASSERT_EQ(second.size(), 2u);
    ::SendMessageW(second[0].first, BM_CLICK, 0, 0);
    // SendMessageW returns after the click was handled, so the bar must be gone already, while the
    // action itself is waited for below.
    EXPECT_TRUE(controles(fenetre, L"Button").empty()) << "the bar closed";
    EXPECT_EQ(vue_->bornes().top, 0);
    // Waits for any change rather than for 10, so that the wrong action fails on the next line
    // with its value shown.
    ASSERT_TRUE(fm::attendre([&] { return ouvertures != 0; }));
    EXPECT_EQ(ouvertures, 10) << "only the shown notice's action ran";

    // Its close button closes it and runs nothing.
    ASSERT_TRUE(fenetre_->show_notice({"x", {{"Ouvrir", [&] { ++ouvertures; }}}}).has_value());
    ::SendMessageW(controles(fenetre, L"Button").back().first, BM_CLICK, 0, 0);
    EXPECT_TRUE(controles(fenetre, L"Static").empty());
    // One turn of the loop gives an action posted by mistake the time to run before the count is
    // read.
    bool tour = false;
    app_->post([&] { tour = true; });
    ASSERT_TRUE(fm::attendre([&] { return tour; }));
    EXPECT_EQ(ouvertures, 10);
}

TEST(VueSansMoteur, AMissingRuntimeFailsTheWindowAsToldWhenTheShellHasNoWords) {
    moteur().reinitialiser();
    // Set after the reset and before the window is asked for. No fixture is used here, because its
    // SetUp requires a window that opens.
    moteur().installe(false);
    ShellConfig config = shell::configuration_shell();
    config.identifier = "fr.bramolet.sans-moteur-" + std::to_string(::GetCurrentProcessId()) + ".windows";
    config.engine_missing_notice.clear(); // no box to close in this test
    Builder builder;
    auto app = builder.build(config);
    ASSERT_TRUE(app.has_value());
    WindowSettings s;
    s.label = "principale";
    s.url = local_asset_url(config.local_assets, "/index.html");
    s.inner_size = {800, 600};
    auto fenetre = app->create_window(s);
    ASSERT_FALSE(fenetre.has_value());
    EXPECT_EQ(fenetre.error().text, "the web engine is not installed");
    // The failed window must leave nothing registered under its label.
    EXPECT_EQ(app->window("principale"), nullptr);
    // The flag lives in the shared engine, so it is put back for tests that run later in the same
    // process.
    moteur().installe(true);
}

} // namespace
} // namespace bramolet::platform
