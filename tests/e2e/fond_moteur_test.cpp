// The window's own background, as GTK paints it, on a French desktop: the
// program's colour, not the theme's (a rule GTK cannot parse leaves the
// theme's grey around and behind the view).

#include <gtest/gtest.h>

#include "moteur.hpp"

#include "platform/gtk/window-gtk.hpp"
#include "shell/fenetre.hpp"

#include <gtk/gtk.h>

#include <array>
#include <clocale>
#include <fstream>
#include <string>

using namespace bramolet;
using namespace bramolet::essais;

namespace {

struct Cas {
    const char *nom;
    bool sombre; // the desktop prefers the dark variant
    platform::Rgba attendu;
};

class FondFrancais : public testing::TestWithParam<Cas> {};

// What GTK will paint behind the view: the computed background colour of
// the window's style.
platform::Rgba fond_peint(GtkWindow *fenetre) {
    GtkStyleContext *style = gtk_widget_get_style_context(GTK_WIDGET(fenetre));
    GdkRGBA *couleur = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &couleur, nullptr);
    const auto octet = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
    const platform::Rgba lu{octet(couleur->red), octet(couleur->green), octet(couleur->blue), octet(couleur->alpha)};
    gdk_rgba_free(couleur);
    return lu;
}

TEST_P(FondFrancais, TheWindowTakesTheProgramsBackground) {
    Dossier reglages_gtk;
    std::filesystem::create_directories(reglages_gtk.chemin() / "gtk-3.0");
    std::ofstream(reglages_gtk.chemin() / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-application-prefer-dark-theme=" << (GetParam().sombre ? 1 : 0) << "\n";
    Moteur m(1920, 1080, {}, shell::mise_en_place, false, {},
             {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}, {"XDG_CONFIG_HOME", reglages_gtk.chemin().string()}});
    // GTK took the French locale at start, as on a user's desktop.
    ASSERT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "fr_FR.UTF-8")
        << "the fr_FR.UTF-8 locale is missing (scripts/install-deps makes it)";
    GtkWindow *fenetre = platform::gtk::gtk_window_of(*m.fenetre);
    ASSERT_NE(fenetre, nullptr);
    const platform::Rgba lu = fond_peint(fenetre);
    const auto composantes = [](platform::Rgba c) { return std::array<int, 4>{c.r, c.g, c.b, c.a}; };
    EXPECT_EQ(composantes(lu), composantes(GetParam().attendu));
}

INSTANTIATE_TEST_SUITE_P(Themes, FondFrancais,
                         testing::Values(Cas{"clair", false, shell::fond_clair},
                                         Cas{"sombre", true, shell::fond_sombre}),
                         [](const auto &info) { return std::string(info.param.nom); });

} // namespace
