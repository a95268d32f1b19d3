/*
 * Creates the program's window and fits it to the desktop. mise_en_place collects the settings,
 * page script and hooks, creates the window, then adjusts its size, background and title bar. Only
 * a failed creation stops the set-up; the later adjustments drop their errors, as the window is
 * usable without them.
 */
#include "shell/fenetre.hpp"

#include "configuration_generee.hpp"
#include "navigation/page.hpp"
#include "platform/facts.hpp"
#include "shell/configuration.hpp"
#include "shell/hooks.hpp"
#include "updates/mise_a_jour.hpp"

#include <nlohmann/json.hpp>

namespace bramolet::shell {

std::string_view nom_plateforme() {
    return platform::platform_name();
}

// Values go through JSON so that quotes and backslashes in them stay inside their script literals:
// version 1.2 becomes "1.2", quotes included.
std::string script_initialisation(std::string_view version, std::string_view plateforme,
                                  std::string_view origine_site) {
    using namespace navigation;
    const std::string application = "window." + std::string(page::application);
    std::string script = application + " = { version: ";
    script += nlohmann::json(std::string(version)).dump();
    script += ", plateforme: ";
    script += nlohmann::json(std::string(plateforme)).dump();
    script += " }; window." + std::string(page::site) + " = ";
    script += nlohmann::json(std::string(origine_site)).dump();
    // The second name refers to the same object, so a change made through one shows through the
    // other.
    script += "; window." + std::string(page::application_ancienne) + " = " + application + ";";
    return script;
}

void ajuster_a_l_ecran(platform::NativeWindow &fenetre) {
    auto taille = fenetre.outer_size();
    auto ecran = fenetre.current_screen();
    // The size or screen query may fail, or succeed with no screen; the window then keeps its
    // size.
    if (!taille || !ecran || !*ecran) return;
    const platform::Screen &s = **ecran;
    if (taille->width <= s.work_area_size.width && taille->height <= s.work_area_size.height) return;
    // The work area is in physical pixels but set_size takes logical ones. For 1600 x 860 at scale
    // 1.25 this gives 1240 x 648. Both dimensions are replaced even if only one was too large.
    const double largeur = s.work_area_size.width / s.scale_factor - marge_ecran;
    const double hauteur = s.work_area_size.height / s.scale_factor - marge_ecran;
    (void)fenetre.set_size({largeur, hauteur});
    (void)fenetre.center();
}

void appliquer_fond(platform::Window &fenetre) {
    auto theme = fenetre.theme();
    if (!theme || *theme != platform::Theme::Dark) return;
    // The web view turns dark only if the window did, so the two backgrounds do not differ.
    if (fenetre.set_background(fond_sombre)) (void)fenetre.set_webview_background(fond_sombre);
}

void appliquer_couleurs_barre(platform::NativeWindow &fenetre) {
    auto theme = fenetre.theme();
    // A theme that cannot be read counts as light. The window's event hook calls this again when
    // the theme changes.
    const bool sombre = theme && *theme == platform::Theme::Dark;
    (void)fenetre.set_title_bar_colours(sombre ? fond_sombre : fond_clair, sombre ? fond_clair : texte_clair);
}

platform::Result<void> mise_en_place(platform::App &app) {
    platform::WindowSettings reglages;
    reglages.label = label_principale;
    reglages.url = platform::local_asset_url(app.config().local_assets, "/index.html");
    reglages.title = std::string(configuration::nom_produit);
    reglages.inner_size = {1320, 880};
    reglages.min_inner_size = {820, 560};
    reglages.background = fond_clair;
    reglages.initialization_script =
        script_initialisation(app.config().version, nom_plateforme(), configuration::origine_site);
    reglages.file_drop_handler = false;
    // Reads states from the application, so gerer_etats must have registered them by now.
    reglages.hooks = crochets_vue(app);
    reglages.top_level = politique_vue();

    auto fenetre = app.create_window(std::move(reglages));
    if (!fenetre) return std::unexpected(fenetre.error());
    platform::Window &f = **fenetre;
    ajuster_a_l_ecran(f);
    appliquer_fond(f);
    appliquer_couleurs_barre(f);
    (void)f.on_window_event(crochet_fenetre(app));
    // Reached only once the window exists: a failed creation returns above without starting the
    // update task.
    mises_a_jour::lancer_tache_mise_a_jour(app);
    return {};
}

} // namespace bramolet::shell
