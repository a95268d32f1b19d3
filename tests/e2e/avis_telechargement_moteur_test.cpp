// The sign of a download's end in the real window: a bar over the page with
// the name the file was saved under, whose buttons hand the file or its
// folder to the desktop's default handler, and a plain French text when the
// download failed.

#include "moteur.hpp"
#include "site_demo.hpp"

#include "case_name.hpp"
#include "files.hpp"
#include "platform/gtk/notice-gtk.hpp"
#include "platform/gtk/window-gtk.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <memory>

using namespace bramolet;
using namespace bramolet::essais;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The program as it starts, on the demo site's home page.
struct Banc {
    SiteDemo demo;
    Moteur m;
    fs::path dossier = m.app->paths().download_dir;

    Banc() {
        fs::create_directories(dossier);
        if (!m.charge("https://localhost:8443/")) throw std::runtime_error("the site did not open");
    }
    GtkWindow *fenetre() { return platform::gtk::gtk_window_of(*m.fenetre); }
    std::optional<platform::gtk::NoticeBar> barre() { return platform::gtk::notice_of(fenetre()); }
    // Clicks the home page's link `id` and waits for a bar that says `texte`.
    std::optional<platform::gtk::NoticeBar> telecharger(const std::string &id, const std::string &texte) {
        (void)m.eval("document.getElementById(" + json(id).dump() + ").click()");
        m.jusqua([&] { return barre() && barre()->text == texte; }, 20000);
        return barre();
    }
    // A real click, through the X server, in the middle of `widget`.
    void cliquer(GtkWidget *widget) {
        // A bar just shown has no place on the screen until GTK has laid it
        // out and the X server has its window.
        if (!m.jusqua([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) > 1; },
                      5000))
            throw std::runtime_error("the button never showed");
        gdk_display_sync(gtk_widget_get_display(widget));
        gint x = 0, y = 0;
        gtk_widget_translate_coordinates(widget, GTK_WIDGET(fenetre()), gtk_widget_get_allocated_width(widget) / 2,
                                         gtk_widget_get_allocated_height(widget) / 2, &x, &y);
        const auto fenetre_x = chercher_fenetre(m.affichage.nom(), "Bramolet", std::chrono::seconds(5));
        if (!fenetre_x) throw std::runtime_error("no window to click in");
        executer({"xdotool", "mousemove", "--window", std::to_string(*fenetre_x), std::to_string(x), std::to_string(y),
                  "click", "1"},
                 {{"DISPLAY", m.affichage.nom()}, {"PATH", std::getenv("PATH")}});
    }
    // What the default handler received, as paths.
    std::vector<std::string> ouvert() {
        std::vector<std::string> chemins;
        for (const auto &ligne : m.ouvert()) {
            gchar *chemin = g_filename_from_uri(ligne.c_str(), nullptr, nullptr);
            chemins.push_back(chemin ? chemin : ligne);
            g_free(chemin);
        }
        return chemins;
    }
    // The screen as the user sees it, kept in the build tree.
    fs::path capture(const std::string &nom) {
        const fs::path chemin = fs::path(BRAMOLET_CAPTURES) / (nom + ".png");
        executer({"import", "-window", "root", "PNG:" + chemin.string()},
                 {{"DISPLAY", m.affichage.nom()}, {"PATH", std::getenv("PATH")}});
        return chemin;
    }
};

// Which of the bar's buttons is pressed, and what the default handler gets.
enum class Bouton { Ouvrir, Dossier, Fermer };
struct CasBouton {
    const char *nom;
    Bouton bouton;
};

std::ostream &operator<<(std::ostream &os, const CasBouton &c) {
    return os << c.nom;
}

class BoutonDeLaBarre : public testing::TestWithParam<CasBouton> {};

TEST_P(BoutonDeLaBarre, NamesTheSavedFileAndHandsOverWhatItSays) {
    const CasBouton &c = GetParam();
    Banc b;
    support::write_file(b.dossier / "lettre.doc", "la lettre de l'utilisatrice\n");
    const auto barre = b.telecharger("telecharger-doc", "Téléchargement terminé : lettre (1).doc");
    ASSERT_TRUE(barre) << "no bar";
    ASSERT_EQ(barre->text, "Téléchargement terminé : lettre (1).doc");
    ASSERT_EQ(barre->actions.size(), 2u);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(barre->actions[0])), "Ouvrir");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(barre->actions[1])), "Afficher dans le dossier");
    ASSERT_NE(barre->close, nullptr);
    const std::unique_ptr<gchar, decltype(&g_free)> bulle(gtk_widget_get_tooltip_text(barre->close), g_free);
    EXPECT_STREQ(bulle.get(), "Fermer");
    // The page stays usable under it.
    EXPECT_EQ(b.m.eval("return document.readyState"), "complete");
    if (c.bouton == Bouton::Ouvrir) {
        // Painted before the screen is taken.
        b.m.jusqua([&] { return gtk_widget_get_mapped(barre->bar) && !gtk_events_pending(); }, 2000);
        std::cout << "capture: " << b.capture("avis-telechargement").string() << std::endl;
    }

    const fs::path fichier = b.dossier / "lettre (1).doc";
    std::vector<std::string> attendu;
    switch (c.bouton) {
    case Bouton::Ouvrir:
        b.cliquer(barre->actions[0]);
        attendu = {fichier.string()};
        break;
    case Bouton::Dossier:
        b.cliquer(barre->actions[1]);
        attendu = {b.dossier.string()};
        break;
    case Bouton::Fermer:
        b.cliquer(barre->close);
        break;
    }
    EXPECT_TRUE(b.m.jusqua([&] { return !b.barre(); }, 10000)) << "the bar stayed";
    // The sign that the press has been dealt with: the next download's file,
    // opened from its own bar, reaches the handler after whatever it gave.
    // (The page's foreign addresses are no such sign: the handler gets them
    // sooner than a file, whose type is looked up first.)
    const auto suivante = b.telecharger("telecharger-doc", "Téléchargement terminé : lettre (2).doc");
    ASSERT_TRUE(suivante && suivante->actions.size() == 2u) << "no second bar";
    b.cliquer(suivante->actions[0]);
    attendu.push_back((b.dossier / "lettre (2).doc").string());
    EXPECT_TRUE(b.m.jusqua([&] { return b.ouvert().size() >= attendu.size(); }, 10000)) << json(b.ouvert()).dump();
    EXPECT_EQ(b.ouvert(), attendu);
    EXPECT_EQ(support::read_file(b.dossier / "lettre.doc"), "la lettre de l'utilisatrice\n");
    EXPECT_TRUE(fs::is_regular_file(fichier));
}

INSTANTIATE_TEST_SUITE_P(Boutons, BoutonDeLaBarre,
                         testing::Values(CasBouton{"ouvrir", Bouton::Ouvrir},
                                         CasBouton{"afficher_dans_le_dossier", Bouton::Dossier},
                                         CasBouton{"fermer", Bouton::Fermer}),
                         support::NamedBy<&CasBouton::nom>{});

TEST(BarreDeTelechargement, AFailureSaysSoWithoutOpenButtons) {
    Banc b;
    const auto barre = b.telecharger("telecharger-coupe", "Le téléchargement de coupe.pdf a échoué.");
    ASSERT_TRUE(barre) << "no bar";
    EXPECT_EQ(barre->text, "Le téléchargement de coupe.pdf a échoué.");
    EXPECT_TRUE(barre->actions.empty());
    EXPECT_NE(barre->close, nullptr);
    EXPECT_TRUE(support::file_names(b.dossier).empty());
}

// A type that opens by itself still does, and the bar names it too.
TEST(BarreDeTelechargement, ATypeThatOpensByItselfStillOpens) {
    Banc b;
    const auto barre = b.telecharger("telecharger-facture", "Téléchargement terminé : facture.PDF");
    ASSERT_TRUE(barre) << "no bar";
    EXPECT_EQ(barre->actions.size(), 2u);
    const std::string fichier = (b.dossier / "facture.PDF").string();
    EXPECT_TRUE(b.m.jusqua([&] { return b.ouvert() == std::vector<std::string>{fichier}; }, 10000))
        << json(b.ouvert()).dump();
}

} // namespace
