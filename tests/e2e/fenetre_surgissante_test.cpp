// A pop-up outlives the main window for a moment: the main window is gone and
// the program's end waits in the loop while the pop-up's page still runs.

#include "moteur.hpp"
#include "site_demo.hpp"

#include "platform/gtk/browser-gtk.hpp"
#include "platform/gtk/window-gtk.hpp"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;

namespace {

WebKitWebView *fenetre_surgissante(GtkWindow *principale) {
    WebKitWebView *trouvee = nullptr;
    GList *toutes = gtk_window_list_toplevels();
    for (GList *l = toutes; l; l = l->next) {
        WebKitWebView *vue = platform::gtk::web_view_in(GTK_WINDOW(l->data));
        if (GTK_WINDOW(l->data) != principale && vue) trouvee = vue;
    }
    g_list_free(toutes);
    return trouvee;
}

TEST(FenetreSurgissante, ABlockedLoadAfterTheMainWindowWentReachesNothingOfIt) {
    SiteDemo demo("up");
    Moteur m;
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    (void)platform::test_hooks::failed_loads();
    (void)m.eval("window.open('/api/fenetre')");
    GtkWindow *principale = platform::gtk::gtk_window_of(*m.fenetre);
    WebKitWebView *surgissante = nullptr;
    ASSERT_TRUE(m.jusqua(
        [&] {
            surgissante = fenetre_surgissante(principale);
            const char *uri = surgissante ? webkit_web_view_get_uri(surgissante) : nullptr;
            return uri && std::string_view(uri) == "https://localhost:8443/api/fenetre" &&
                   !webkit_web_view_is_loading(surgissante);
        },
        10000));

    // The main window goes (nothing of the test holds it any more); the end
    // of the program is only queued.
    m.fenetre.reset();
    gtk_widget_destroy(GTK_WIDGET(principale));
    EXPECT_EQ(m.sortie_demandee(), std::optional<int>(0));
    EXPECT_FALSE(m.app->window(label_principale));

    // A blocked top-level load in the pop-up: its handler must not reach the
    // window that is gone (it used to read it after it was freed).
    webkit_web_view_evaluate_javascript(surgissante, "location.href = 'https://example.org/'", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(m.jusqua(
        [] { return std::ranges::count(platform::test_hooks::failed_loads(), "https://example.org/") == 1; }, 10000));
    // Anything handed to the desktop for it was handed over before this
    // mark, which the program's own opener now hands over.
    const std::string marque = "https://example.org/apres-le-refus";
    m.app->component<platform::Opener>()->open(marque);
    ASSERT_TRUE(m.jusqua([&] { return !m.ouvert().empty(); }, 20000));
    EXPECT_EQ(m.ouvert(), std::vector<std::string>{marque});
    EXPECT_STREQ(webkit_web_view_get_uri(surgissante), "https://localhost:8443/api/fenetre");
}

} // namespace
