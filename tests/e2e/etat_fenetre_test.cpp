// The window-state store with real GTK windows under Xvfb and a window
// manager: what a closed window leaves in ".window-state.json" and what the
// next window of the same label gets back from that file.

#include "outils.hpp"

#include "platform/testing.hpp"
#include "platform/window_state.hpp"
#include "shell/configuration.hpp"
#include "window_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
namespace t = bramolet::platform::test_hooks;

namespace {

struct Session {
    Affichage affichage{1920, 1080, /*gestionnaire=*/true};
    Dossier maison;
    std::shared_ptr<platform::WindowStateStore> store =
        std::make_shared<platform::WindowStateStore>(".window-state.json");
    std::optional<platform::App> app;

    Session() {
        appliquer_environnement(environnement(affichage.nom(), maison.chemin()));
        platform::Builder builder;
        builder.component(store);
        auto construite = builder.build(configuration_shell());
        if (!construite) throw std::runtime_error(construite.error().text);
        app = *construite;
    }

    std::filesystem::path fichier() const { return app->paths().data_dir / ".window-state.json"; }

    std::shared_ptr<platform::Window> ouvrir() {
        auto fenetre =
            app->create_window(support::test_window_settings("about:blank", "Bramolet", {800, 600}, {400, 300}));
        if (!fenetre) throw std::runtime_error(fenetre.error().text);
        return *fenetre;
    }

    // Closes the window as the user would, then ends the run as the loop does.
    void fermer_et_quitter(const std::shared_ptr<platform::Window> &fenetre) {
        (void)fenetre->close();
        t::run_until(
            *app, [&] { return app->window(label_principale) == nullptr; }, 10000);
        store->on_exit(*app);
    }

    bool attendre(const std::function<bool()> &condition) { return t::run_until(*app, condition, 10000); }

    platform::WindowStates lu() const {
        std::ifstream f(fichier(), std::ios::binary);
        return platform::parse_window_states(std::string{std::istreambuf_iterator<char>(f), {}});
    }
};

bool geometrie_est(platform::Window &fenetre, int largeur, int hauteur, int x, int y) {
    const auto taille = fenetre.inner_size();
    const auto position = fenetre.outer_position();
    return taille && position && taille->width == largeur && taille->height == hauteur && position->x == x &&
           position->y == y;
}

TEST(EtatFenetre, AClosedWindowComesBackWithItsSizePositionAndMaximizedState) {
    Session s;

    // First run, no file yet: the window opens as created; the user moves
    // and resizes it, then closes it.
    auto premiere = s.ouvrir();
    ASSERT_TRUE(s.attendre([&] {
        const auto taille = premiere->inner_size();
        return taille && taille->width == 800 && taille->height == 600;
    }));
    (void)premiere->set_size({900, 650});
    (void)premiere->set_position({200, 150});
    ASSERT_TRUE(s.attendre([&] { return geometrie_est(*premiere, 900, 650, 200, 150); }));
    s.fermer_et_quitter(premiere);
    auto enregistre = s.lu();
    ASSERT_TRUE(enregistre.contains(label_principale)) << "nothing saved in " << s.fichier();
    const auto normale = enregistre.at(label_principale);
    EXPECT_EQ(normale.width, 900);
    EXPECT_EQ(normale.height, 650);
    EXPECT_EQ(normale.x, 200);
    EXPECT_EQ(normale.y, 150);
    EXPECT_FALSE(normale.maximized);
    EXPECT_TRUE(normale.decorated);

    // Second run: the file is read again and the new window takes its place.
    s.store->load(s.fichier());
    auto deuxieme = s.ouvrir();
    EXPECT_TRUE(s.attendre([&] { return geometrie_est(*deuxieme, 900, 650, 200, 150); }));
    (void)deuxieme->set_maximized(true);
    ASSERT_TRUE(s.attendre([&] { return deuxieme->is_maximized().value_or(false); }));
    s.fermer_et_quitter(deuxieme);
    const auto maximisee = s.lu().at(label_principale);
    EXPECT_TRUE(maximisee.maximized);
    // The normal geometry is kept for when the window leaves the maximized state.
    EXPECT_EQ(maximisee.width, 900);
    EXPECT_EQ(maximisee.height, 650);
    EXPECT_EQ(maximisee.x, 200);
    EXPECT_EQ(maximisee.y, 150);

    // Third run: maximized again, and un-maximizing returns to the saved size.
    s.store->load(s.fichier());
    auto troisieme = s.ouvrir();
    EXPECT_TRUE(s.attendre([&] { return troisieme->is_maximized().value_or(false); }));
    (void)troisieme->set_maximized(false);
    EXPECT_TRUE(s.attendre([&] { return geometrie_est(*troisieme, 900, 650, 200, 150); }));
    s.fermer_et_quitter(troisieme);
}

// The user resizes and moves the window, then maximizes it, all in one
// session: the geometry to come back to is the one it had just before, not
// the maximized one (there is no file yet to fall back on).
TEST(EtatFenetre, AWindowResizedThenMaximizedInOneSessionKeepsItsNewNormalGeometry) {
    Session s;
    auto fenetre = s.ouvrir();
    ASSERT_TRUE(s.attendre([&] { return fenetre->inner_size().has_value(); }));
    (void)fenetre->set_size({900, 650});
    (void)fenetre->set_position({200, 150});
    ASSERT_TRUE(s.attendre([&] { return geometrie_est(*fenetre, 900, 650, 200, 150); }));
    // The user lets go of the window: the store has followed it.
    ASSERT_TRUE(s.attendre([&] {
        const auto suivi = s.store->entry(label_principale);
        return suivi && suivi->width == 900 && suivi->height == 650 && suivi->x == 200 && suivi->y == 150;
    }));
    (void)fenetre->set_maximized(true);
    // Maximized as the window manager has it: the whole work area.
    ASSERT_TRUE(s.attendre([&] {
        const auto taille = fenetre->inner_size();
        return fenetre->is_maximized().value_or(false) && taille && taille->width > 1800;
    }));
    s.fermer_et_quitter(fenetre);
    const auto enregistre = s.lu();
    ASSERT_TRUE(enregistre.contains(label_principale)) << "nothing saved in " << s.fichier();
    const auto &etat = enregistre.at(label_principale);
    EXPECT_TRUE(etat.maximized);
    EXPECT_EQ(etat.width, 900);
    EXPECT_EQ(etat.height, 650);
    EXPECT_EQ(etat.x, 200);
    EXPECT_EQ(etat.y, 150);
}

TEST(EtatFenetre, APositionOffEveryScreenIsNotApplied) {
    Session s;
    platform::WindowStateEntry ailleurs{.width = 700,
                                        .height = 500,
                                        .x = 5000,
                                        .y = 3000,
                                        .prev_x = 5000,
                                        .prev_y = 3000,
                                        .maximized = false,
                                        .visible = true,
                                        .decorated = true,
                                        .fullscreen = false};
    ASSERT_TRUE(platform::write_file_atomically(s.fichier(),
                                                platform::serialise_window_states({{label_principale, ailleurs}})));
    s.store->load(s.fichier());
    auto fenetre = s.ouvrir();
    ASSERT_TRUE(s.attendre([&] {
        const auto taille = fenetre->inner_size();
        return taille && taille->width == 700 && taille->height == 500;
    }));
    const auto position = fenetre->outer_position();
    ASSERT_TRUE(position.has_value());
    EXPECT_LT(position->x, 1920 - 64);
    EXPECT_LT(position->y, 1080 - 32);
    s.fermer_et_quitter(fenetre);
}

} // namespace
