// Spelling in the site's text fields, with the real engine in this process
// on a French desktop: a misspelt French word is marked, a right one beside
// it is not. The mark is read off the view's own picture: red under a word.

#include <gtest/gtest.h>

#include "moteur.hpp"
#include "site_demo.hpp"

#include "platform/gtk/browser-gtk.hpp"
#include "platform/gtk/window-gtk.hpp"

#include <webkit2/webkit2.h>

#include <cairo.h>

using namespace bramolet;
using namespace bramolet::essais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct Zone {
    int x = 0, y = 0, largeur = 0, hauteur = 0;
};

// Pixels clearly red in the zone, or -1 without a picture.
int rouges(WebKitWebView *vue, Moteur &m, const Zone &zone) {
    struct Attente {
        cairo_surface_t *surface = nullptr;
        bool prete = false;
    };
    auto attente = std::make_shared<Attente>();
    webkit_web_view_get_snapshot(
        vue, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject *source, GAsyncResult *res, gpointer data) {
            std::unique_ptr<std::shared_ptr<Attente>> a(static_cast<std::shared_ptr<Attente> *>(data));
            (*a)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
            (*a)->prete = true;
        },
        new std::shared_ptr<Attente>(attente));
    if (!m.jusqua([&] { return attente->prete; }, 10000) || !attente->surface) return -1;
    cairo_surface_t *surface = attente->surface;
    cairo_surface_flush(surface);
    const unsigned char *donnees = cairo_image_surface_get_data(surface);
    const int pas = cairo_image_surface_get_stride(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int n = 0;
    for (int y = std::max(0, zone.y); y < std::min(h, zone.y + zone.hauteur); ++y)
        for (int x = std::max(0, zone.x); x < std::min(w, zone.x + zone.largeur); ++x) {
            const unsigned char *p = donnees + y * pas + x * 4; // B, G, R, A
            if (p[2] > 160 && p[1] < 110 && p[0] < 110) ++n;
        }
    cairo_surface_destroy(surface);
    return n;
}

TEST(Orthographe, AMisspeltFrenchWordIsMarkedAndARightOneIsNot) {
    SiteDemo site{"up"};
    Moteur m(1920, 1080, {}, shell::mise_en_place, false, {}, {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}});
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    // A field of the page, black on white, above everything else.
    (void)m.eval("const z = document.createElement('div'); z.id = 'champ'; z.contentEditable = 'true';"
                 "z.spellcheck = true; z.style = 'position:fixed;left:20px;top:20px;width:900px;height:80px;"
                 "font:32px sans-serif;color:#000;background:#fff;z-index:99999;outline:0;caret-color:transparent';"
                 "document.body.append(z); z.focus();");
    const auto fenetre = chercher_fenetre(m.affichage.nom(), "Bramolet", 10s);
    ASSERT_TRUE(fenetre);
    // Typed as a user would; the space after the last word finishes it.
    envoyer_touches(m.affichage.nom(), *fenetre, {"type", "--delay", "20", "maison bonjourr "});
    ASSERT_TRUE(m.jusqua(
        [&] {
            return m.eval("return document.getElementById('champ').textContent") == "maison bonjourr\u00a0" ||
                   m.eval("return document.getElementById('champ').textContent") == "maison bonjourr ";
        },
        10000))
        << m.eval("return document.getElementById('champ').textContent").dump();
    // Each word's box, and a little below it, where the mark is drawn.
    const auto zone = [&](int debut, int fin) {
        const json r =
            m.eval("const t = document.getElementById('champ').firstChild; const r = new Range();"
                   "r.setStart(t, " +
                   std::to_string(debut) + "); r.setEnd(t, " + std::to_string(fin) +
                   "); const b = r.getBoundingClientRect();"
                   "return [Math.floor(b.left), Math.floor(b.top), Math.ceil(b.width), Math.ceil(b.height)]");
        return Zone{r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>() + 6};
    };
    const Zone juste = zone(0, 6), faux = zone(7, 15);
    auto *vue = platform::gtk::web_view_in(platform::gtk::gtk_window_of(*m.fenetre));
    ASSERT_NE(vue, nullptr);
    // Once the wrong word is marked, the checker has been through the field.
    EXPECT_TRUE(m.jusqua([&] { return rouges(vue, m, faux) > 0; }, 15000)) << "no red mark under « bonjourr »";
    EXPECT_EQ(rouges(vue, m, juste), 0) << "« maison » is marked";
}

} // namespace
