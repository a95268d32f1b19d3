// What the page bridge grants, by the origin of the requesting page, with
// the program's own grants, in the real engine. The window here lets every
// address load, so that pages the program would never show can still ask.

#include "moteur.hpp"
#include "site_demo.hpp"
#include "window_settings.hpp"

#include "platform/gtk/window-gtk.hpp"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

platform::Result<void> fenetre_ouverte(platform::App &app) {
    auto reglages = support::test_window_settings("about:blank", "Bramolet", {1000, 700}, {400, 300});
    reglages.background = fond_clair;
    reglages.initialization_script = script_initialisation("1.3.1", nom_plateforme(), "https://localhost:8443/");
    reglages.top_level.schemes = {"bramolet", "about", "http", "https"};
    auto fenetre = app.create_window(std::move(reglages));
    if (!fenetre) return std::unexpected(fenetre.error());
    return {};
}

struct CasOrigine {
    const char *nom;
    const char *adresse;
    bool deplacer_permis; // start_dragging and toggle_maximize
};

class Pont : public testing::TestWithParam<CasOrigine> {};

TEST_P(Pont, GrantsFollowTheOriginOfThePage) {
    const CasOrigine cas = GetParam();
    SiteDemo demo("up");
    Moteur m(1920, 1080, {}, fenetre_ouverte);
    platform::test_hooks::trust_test_certificate_for(*m.app, "127.0.0.1");
    (void)m.eval("location.href = " + json(cas.adresse).dump());
    ASSERT_TRUE(m.charge(cas.adresse)) << m.adresse();
    auto demander = [&](const std::string &operation) {
        return m.eval("try { await bramoletPont.invoke(" + json(operation).dump() +
                      "); return true; } catch (e) { return String(e.message); }");
    };
    for (const char *operation : {"start_dragging", "toggle_maximize"}) {
        const json r = demander(operation);
        if (cas.deplacer_permis) {
            EXPECT_EQ(r, true) << operation;
        } else {
            EXPECT_TRUE(r.is_string() && r.get<std::string>().starts_with("not allowed")) << operation << r.dump();
        }
    }
    // Never for a remote page, whatever its origin.
    for (const char *operation : {"window_title", "window_inner_size", "app_version", "open_url", "show_dialog",
                                  "check_update", "save_window_state"}) {
        const json r = demander(operation);
        EXPECT_TRUE(r.is_string() && r.get<std::string>().starts_with("not allowed")) << operation << r.dump();
    }
    // The shell's handler lives in a world of its own: no page script reaches it.
    EXPECT_EQ(m.eval("return !!(window.webkit && window.webkit.messageHandlers && "
                     "window.webkit.messageHandlers.bramolet)"),
              false);
}

INSTANTIATE_TEST_SUITE_P(Origines, Pont,
                         testing::Values(CasOrigine{"site", "https://localhost:8443/test/liens", true},
                                         CasOrigine{"site_http", "http://localhost:8080/page", false},
                                         CasOrigine{"autre_hote", "https://127.0.0.1:8443/page", false},
                                         CasOrigine{"autre_hote_http", "http://127.0.0.1:8080/page", false}),
                         [](const auto &info) { return std::string(info.param.nom); });

TEST(Pont, AFrameOfAnotherOriginInASitePageGetsNothing) {
    SiteDemo demo("up");
    Moteur m(1920, 1080, {}, fenetre_ouverte);
    platform::test_hooks::trust_test_certificate_for(*m.app, "127.0.0.1");
    const std::string page = "https://localhost:8443/test/cadre-etranger?src=https%3A%2F%2F127.0.0.1%3A8443%2Fcadre";
    (void)m.eval("location.href = " + json(page).dump());
    ASSERT_TRUE(m.charge(page));
    json rapport;
    ASSERT_TRUE(m.jusqua(
        [&] {
            for (auto &r : demo.rapports())
                if (r.is_object() && r.contains("cadre_charge")) rapport = r;
            return !rapport.is_null();
        },
        5000));
    EXPECT_EQ(rapport["origine"], "https://127.0.0.1:8443");
    EXPECT_EQ(rapport["globals"], "undefined");
    EXPECT_EQ(rapport["pont"], "undefined");
    EXPECT_EQ(rapport["gestionnaire"], false);
    EXPECT_EQ(rapport["pont_du_haut"], "inaccessible");
    // The site page itself still has its two operations.
    EXPECT_EQ(m.eval("try { await bramoletPont.invoke('toggle_maximize'); return true; } catch (e) { return false; }"),
              true);
}

TEST(PagesPropres, ARemotePageCannotOpenTheShellsPages) {
    SiteDemo demo("up");
    Moteur m; // the program's own window
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    (void)m.eval("location.href = 'bramolet://localhost/index.html'");
    ASSERT_TRUE(m.marqueur());
    EXPECT_EQ(m.adresse(), "https://localhost:8443/");
}

} // namespace

namespace {

TEST(RegionDeDeplacement, ADoubleClickOnTheSitesDragRegionTogglesMaximized) {
    SiteDemo demo("up");
    // Maximizing needs a window manager.
    Moteur m(1600, 1000, {}, mise_en_place, true);
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    const json boite = m.eval("const r = document.querySelector('[data-bramolet-drag-region]').getBoundingClientRect();"
                              "return {x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2)};");
    ASSERT_TRUE(boite.contains("x")) << boite.dump();
    ASSERT_FALSE(m.fenetre->is_maximized().value_or(true));
    const auto fenetre = chercher_fenetre(m.affichage.nom(), "Bramolet", std::chrono::seconds(5));
    ASSERT_TRUE(fenetre);
    executer({"xdotool", "mousemove", "--window", std::to_string(*fenetre), std::to_string(boite["x"].get<int>()),
              std::to_string(boite["y"].get<int>()), "click", "--repeat", "2", "--delay", "80", "1"},
             {{"DISPLAY", m.affichage.nom()}, {"PATH", std::getenv("PATH")}});
    EXPECT_TRUE(m.jusqua([&] { return m.fenetre->is_maximized().value_or(false); }, 20000));
}

} // namespace

namespace {

// A page may ask the shell from its very first script, before the shell has
// given the view's private world the window's label (which it does from the
// UI thread once the document is committed). Such a request waits for the
// label and is then judged like any other.

// What the UI thread has heard of one address: the engine's question about
// its response (answered here, so that the test knows when the document can
// commit), then the commit.
struct Suivi {
    std::string adresse;
    bool reponse = false;
    bool commit = false;
};

gboolean sur_decision(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type, gpointer data) {
    auto *suivi = static_cast<Suivi *>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitURIResponse *reponse =
        webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    const char *uri = reponse ? webkit_uri_response_get_uri(reponse) : nullptr;
    if (!uri || suivi->adresse != uri) return FALSE;
    webkit_policy_decision_use(decision);
    suivi->reponse = true;
    return TRUE;
}

void sur_chargement(WebKitWebView *vue, WebKitLoadEvent evenement, gpointer data) {
    auto *suivi = static_cast<Suivi *>(data);
    const char *uri = webkit_web_view_get_uri(vue);
    if (evenement == WEBKIT_LOAD_COMMITTED && uri && suivi->adresse == uri) suivi->commit = true;
}

// The page's report with this key for this address, once it has arrived.
std::optional<json> rapport(SiteDemo &demo, const char *cle, const std::string &adresse) {
    for (auto &r : demo.rapports())
        if (r.is_object() && r.contains(cle) && r[cle] == adresse) return r;
    return std::nullopt;
}

json reponse_a(const json &rapport, const std::string &operation) {
    for (auto &r : rapport["reponses"])
        if (r["operation"] == operation) return r;
    return nullptr;
}

TEST(PontTot, ARequestMadeBeforeTheWindowIsNamedWaitsForItsName) {
    SiteDemo demo("up");
    // Maximizing needs a window manager.
    Moteur m(1600, 1000, {}, mise_en_place, true);
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    ASSERT_FALSE(m.fenetre->is_maximized().value_or(true));
    WebKitWebView *vue = static_cast<platform::gtk::GtkWindowImpl &>(*m.fenetre).webkit_view();
    const std::string adresse = "https://localhost:8443/test/pont-tot";
    Suivi suivi{adresse};
    const gulong decision = g_signal_connect(vue, "decide-policy", G_CALLBACK(sur_decision), &suivi);
    const gulong chargement = g_signal_connect(vue, "load-changed", G_CALLBACK(sur_chargement), &suivi);
    webkit_web_view_load_uri(vue, adresse.c_str());
    ASSERT_TRUE(m.jusqua([&] { return suivi.reponse; }, 20000));
    ASSERT_FALSE(suivi.commit);

    // The UI thread now stands still: the page runs its first script and
    // says it has asked, while the shell cannot yet have named the window.
    std::optional<json> demande;
    ASSERT_TRUE(patienter([&] { return (demande = rapport(demo, "pont_tot_demande", adresse)).has_value(); },
                          std::chrono::seconds(20)))
        << demo.rapports().dump();
    EXPECT_EQ((*demande)["etat"], "loading");
    EXPECT_FALSE(suivi.commit);

    // Once the UI thread runs again, the requests go through as from any page
    // of the site: the window operation is done, the other one refused for
    // the page's origin.
    std::optional<json> fin;
    ASSERT_TRUE(m.jusqua([&] { return (fin = rapport(demo, "pont_tot", adresse)).has_value(); }, 20000))
        << demo.rapports().dump();
    EXPECT_TRUE(suivi.commit);
    EXPECT_EQ(reponse_a(*fin, "toggle_maximize"),
              (json{{"operation", "toggle_maximize"}, {"ok", true}, {"valeur", nullptr}}));
    EXPECT_EQ(reponse_a(*fin, "window_title"),
              (json{{"operation", "window_title"},
                    {"ok", false},
                    {"erreur", "not allowed: window_title for https://localhost:8443"}}));
    EXPECT_TRUE(m.jusqua([&] { return m.fenetre->is_maximized().value_or(false); }, 20000));
    g_signal_handler_disconnect(vue, decision);
    g_signal_handler_disconnect(vue, chargement);
}

TEST(PontTot, APopUpIsNamedWithNoWindowAndItsEarlyRequestIsRefused) {
    SiteDemo demo("up");
    Moteur m;
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    (void)m.eval("window.open('/api/pont-tot')");
    const std::string adresse = "https://localhost:8443/api/pont-tot";
    std::optional<json> fin;
    ASSERT_TRUE(m.jusqua([&] { return (fin = rapport(demo, "pont_tot", adresse)).has_value(); }, 20000))
        << demo.rapports().dump();
    for (const char *operation : {"toggle_maximize", "window_title"}) {
        EXPECT_EQ(reponse_a(*fin, operation),
                  (json{{"operation", operation},
                        {"ok", false},
                        {"erreur", std::string("not allowed: ") + operation + " for https://localhost:8443"}}));
    }
}

} // namespace
