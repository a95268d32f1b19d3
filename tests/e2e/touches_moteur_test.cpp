// The keys a browser user reaches for, with the real engine in this process
// and keys sent with xdotool: the find bar read from its widgets, a page that
// keeps its keys, the developer tools, and pop-ups.

#include <gtest/gtest.h>

#include "moteur.hpp"
#include "site_demo.hpp"

#include "platform/gtk/browser-gtk.hpp"
#include "platform/gtk/window-gtk.hpp"

#include <webkit2/webkit2.h>

// After the test framework: Xlib's macros (None) break its headers.
#include <gdk/gdkx.h>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
using namespace std::chrono_literals;
namespace t = bramolet::platform::test_hooks;
using nlohmann::json;

namespace {

// The tests append query strings to this address to build the exact address they wait for or
// compare with.
constexpr const char *adresse_touches = "https://localhost:8443/test/touches";

// A GTK widget has its GDK window only once realized, and the id exists only on GDK's X11 backend,
// so pass a window that is already shown.
unsigned long xid(GtkWindow *fenetre) {
    return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(fenetre)));
}

// The demo site, and the program's window on one of its keys pages.
struct Scene {
    // Member order matters: `site` and the empty `moteur` must exist before the initializer of `m`
    // runs `demarrer`, which uses both. Destruction runs in reverse, so the engine stops before
    // the site it talks to.
    SiteDemo site{"up"};
    std::optional<Moteur> moteur;
    Moteur &m;

    explicit Scene(const std::string &chemin, bool outils = true) : m(demarrer(chemin, outils)) {}
    // The start page opens the site's root, which the site sends on: the
    // site knows where before the program starts.
    Moteur &demarrer(const std::string &chemin, bool outils) {
        site.accueil(chemin);
        // `emplace` returns a reference to the engine held in `moteur`; `m` is bound to it and
        // stays valid as long as `moteur` is not emplaced again or reset.
        return moteur.emplace(1920, 1080, std::vector<std::shared_ptr<platform::Component>>{}, mise_en_place, false,
                              [outils](platform::ShellConfig &config) { config.developer_tools = outils; });
    }
    bool pret(const std::string &adresse) { return m.charge(adresse, 30000); }

    // Sends keys to a window and lets the loop run while xdotool works.
    void touches(GtkWindow *fenetre, const std::vector<std::string> &commande) {
        // The caller's command is chained after `windowfocus --sync` in a single xdotool run, so
        // the keys are sent only once the window has the focus.
        std::vector<std::string> args{"xdotool", "windowfocus", "--sync", std::to_string(xid(fenetre))};
        args.insert(args.end(), commande.begin(), commande.end());
        Processus xdotool(args, {{"DISPLAY", m.affichage.nom()}, {"PATH", std::getenv("PATH")}});
        // The window lives in this process, so blocking here would stop it from handling the focus
        // change and the keys. The end of xdotool doesn't prove the keys had their effect: callers
        // wait for a visible result.
        m.jusqua([&] { return !xdotool.vivant(); }, 10000);
    }
    void touches(const std::vector<std::string> &commande) {
        touches(platform::gtk::gtk_window_of(*m.fenetre), commande);
    }
    std::optional<t::FindBar> barre() { return t::find_bar(*m.fenetre); }
    // Polls, because the search result arrives after the key; without a bar the condition stays
    // false until the time runs out.
    bool statut(const std::string &attendu) {
        return m.jusqua([&] { return barre() && barre()->status == attendu; }, 10000);
    }
    // `innerWidth` counts CSS pixels, so zooming in lowers it: a view 1000 wide at zoom 1 reports
    // 800 at zoom 1.25.
    int largeur() { return m.eval("return innerWidth").get<int>(); }
    // Zooms in and waits until the page has seen it: every key sent before
    // has been handled by then.
    bool zoom_vu(int avant) {
        // `avant` must be read before this call. Tests that expect nothing to happen use the zoom
        // as a barrier, which replaces an arbitrary delay.
        touches({"key", "ctrl+plus"});
        return m.jusqua([&] { return largeur() < avant; }, 10000);
    }
    bool impression_ouverte() {
        int statut = 0;
        // The anchors demand the whole title, and `--onlyvisible` leaves out unmapped windows.
        // xdotool exits with a non-zero status when nothing matches.
        const std::string sortie = executer({"xdotool", "search", "--onlyvisible", "--name", "^Imprimer$"},
                                            {{"DISPLAY", m.affichage.nom()}, {"PATH", std::getenv("PATH")}}, &statut);
        return statut == 0 && !sortie.empty();
    }
};

TEST(Recherche, CountsStepsAndWrapsCaseInsensitivelyThenEscapeCloses) {
    Scene s("/test/touches");
    ASSERT_TRUE(s.pret(adresse_touches));
    EXPECT_FALSE(s.barre());

    s.touches({"key", "ctrl+f"});
    ASSERT_TRUE(s.m.jusqua([&] { return s.barre().has_value(); }, 10000));
    EXPECT_EQ(s.barre()->status, "");
    s.touches({"type", "mirabelle"});
    // "Mirabelle", "mirabelle" and "MIRABELLE".
    ASSERT_TRUE(s.statut("1 sur 3")) << (s.barre() ? s.barre()->status : "no bar");
    EXPECT_EQ(s.barre()->query, "mirabelle");

    // Each expected status differs from the one before it, so a wait can't succeed on a stale
    // status. The steps wrap forwards from 3 to 1 and backwards from 1 to 3.
    struct Pas {
        const char *touche;
        const char *statut;
    };
    for (const Pas pas :
         {Pas{"Return", "2 sur 3"}, Pas{"Return", "3 sur 3"}, Pas{"Return", "1 sur 3"}, Pas{"shift+Return", "3 sur 3"},
          Pas{"F3", "1 sur 3"}, Pas{"shift+F3", "3 sur 3"}, Pas{"ctrl+g", "1 sur 3"}, Pas{"ctrl+shift+g", "3 sur 3"}}) {
        s.touches({"key", pas.touche});
        EXPECT_TRUE(s.statut(pas.statut)) << pas.touche << ": " << (s.barre() ? s.barre()->status : "no bar");
    }

    s.touches({"key", "Escape"});
    // The bar must be gone before Ctrl+F is sent again, or the next wait would be satisfied by the
    // old one.
    ASSERT_TRUE(s.m.jusqua([&] { return !s.barre(); }, 10000));

    // Opened again, the bar shows its text, which Enter searches again and
    // typing replaces.
    s.touches({"key", "ctrl+f"});
    ASSERT_TRUE(s.m.jusqua([&] { return s.barre().has_value(); }, 10000));
    EXPECT_EQ(s.barre()->query, "mirabelle");
    EXPECT_EQ(s.barre()->status, "");
    s.touches({"key", "Return"});
    ASSERT_TRUE(s.statut("1 sur 3"));
    // The bar is already open here. The query must end as "quetsche" alone, not
    // "mirabellequetsche".
    s.touches({"key", "ctrl+f"});
    s.touches({"type", "quetsche"});
    EXPECT_TRUE(s.statut("Aucun résultat")) << (s.barre() ? s.barre()->status : "no bar");
    EXPECT_EQ(s.barre()->query, "quetsche");
}

TEST(PagePrioritaire, KeysThePageCancelsDoNothingMore) {
    // `suite` makes the first page go on to `etape=2`, which gives Alt+Left an entry to go back
    // to; otherwise the unchanged address would prove nothing.
    Scene s("/test/touches?suite&garder");
    ASSERT_TRUE(s.pret(std::string(adresse_touches) + "?etape=2&garder"));
    const int avant = s.largeur();

    s.touches({"key", "ctrl+f"});
    s.touches({"key", "ctrl+p"});
    s.touches({"key", "alt+Left"});
    ASSERT_TRUE(s.zoom_vu(avant));
    // The filter drops presses of a modifier alone by looking at the text after the last "+".
    // "Ctrl++" splits into "Ctrl", "" and "", so its last part is empty and it is kept.
    EXPECT_EQ(s.m.eval("return touchesRecues.filter(t => !['Control', 'Alt', 'Shift'].includes(t.split('+').pop()))"),
              json({"Ctrl+f", "Ctrl+p", "Alt+ArrowLeft", "Ctrl++"}));
    EXPECT_FALSE(s.barre());
    EXPECT_FALSE(s.impression_ouverte());
    EXPECT_EQ(s.m.adresse(), std::string(adresse_touches) + "?etape=2&garder");
}

// The timer lets the evaluated script return before `print()` runs, so the evaluation doesn't wait
// on the dialog.
TEST(Impression, WindowPrintFromThePageOpensTheDialog) {
    Scene s("/test/touches");
    ASSERT_TRUE(s.pret(adresse_touches));
    (void)s.m.eval("setTimeout(() => window.print()); return true");
    ASSERT_TRUE(s.m.jusqua([&] { return s.impression_ouverte(); }, 20000));
    auto dialogue = chercher_fenetre(s.m.affichage.nom(), "Imprimer", 1s);
    ASSERT_TRUE(dialogue);
    // The dialog is known only by its X id, so `touches`, which takes a `GtkWindow`, can't serve.
    // The wait that follows runs the loop that handles Escape.
    Processus echap({"xdotool", "windowfocus", "--sync", std::to_string(*dialogue), "key", "Escape"},
                    {{"DISPLAY", s.m.affichage.nom()}, {"PATH", std::getenv("PATH")}});
    EXPECT_TRUE(s.m.jusqua([&] { return !s.impression_ouverte(); }, 20000));
}

struct CasOutils {
    const char *nom;
    bool offerts;
};

class OutilsDeveloppement : public testing::TestWithParam<CasOutils> {};

TEST_P(OutilsDeveloppement, CtrlShiftIOpensThemOnlyWhereTheBuildOffersThem) {
    const CasOutils cas = GetParam();
    Scene s("/test/touches", cas.offerts);
    ASSERT_TRUE(s.pret(adresse_touches));
    const int avant = s.largeur();
    s.touches({"key", "ctrl+shift+i"});
    ASSERT_TRUE(s.zoom_vu(avant));
    // Opening the tools may take longer than the zoom, hence the wait; their absence can be
    // checked at once, since the shortcut has been handled by then.
    if (cas.offerts)
        EXPECT_TRUE(s.m.jusqua([&] { return t::developer_tools_shown(*s.m.fenetre); }, 20000));
    else
        EXPECT_FALSE(t::developer_tools_shown(*s.m.fenetre));
}

// `nom` becomes the suffix of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Construction, OutilsDeveloppement,
                         testing::Values(CasOutils{"release", false}, CasOutils{"dev", true}),
                         [](const auto &info) { return std::string(info.param.nom); });

// The pop-up window that is not `principale`, with its view.
std::pair<GtkWindow *, WebKitWebView *> surgissante(GtkWindow *principale) {
    // Both pointers stay null when no mapped pop-up with a view exists; with several, the last one
    // listed wins. The caller doesn't own them.
    std::pair<GtkWindow *, WebKitWebView *> trouvee{nullptr, nullptr};
    GList *toutes = gtk_window_list_toplevels();
    for (GList *l = toutes; l; l = l->next) {
        auto *fenetre = GTK_WINDOW(l->data);
        WebKitWebView *vue = fenetre != principale ? platform::gtk::web_view_in(fenetre) : nullptr;
        if (vue && gtk_widget_get_mapped(GTK_WIDGET(fenetre))) trouvee = {fenetre, vue};
    }
    // Frees the list only: GTK keeps the windows.
    g_list_free(toutes);
    return trouvee;
}

TEST(FenetreSurgissante, HasTheSameKeysForItsOwnView) {
    Scene s("/test/touches");
    ASSERT_TRUE(s.pret(adresse_touches));
    (void)s.m.eval("window.open('/api/fenetre'); return true");
    GtkWindow *principale = platform::gtk::gtk_window_of(*s.m.fenetre);
    std::pair<GtkWindow *, WebKitWebView *> popup;
    ASSERT_TRUE(s.m.jusqua(
        [&] {
            // Searched again at each poll, as the pop-up appears some time after `window.open`.
            // The view is tested for null before its loading state is read.
            popup = surgissante(principale);
            return popup.second && !webkit_web_view_is_loading(popup.second);
        },
        20000));

    s.touches(popup.first, {"key", "ctrl+plus"});
    EXPECT_TRUE(s.m.jusqua([&] { return webkit_web_view_get_zoom_level(popup.second) > 1.0; }, 10000));
    s.touches(popup.first, {"key", "ctrl+f"});
    EXPECT_TRUE(s.m.jusqua([&] { return platform::gtk::find_bar_of(popup.second).has_value(); }, 10000));
    // The main window's view is left as it was.
    EXPECT_FALSE(s.barre());
    EXPECT_EQ(webkit_web_view_get_zoom_level(platform::gtk::web_view_in(principale)), 1.0);
}

} // namespace
