#include "shell/hooks.hpp"

#include "shell/fenetre.hpp"

namespace bramolet {

// Provisional until the navigation policy lands: everything loads, closing
// closes, the theme re-applies the title bar.
platform::WebViewHooks crochets_vue(platform::App&) {
    platform::WebViewHooks hooks;
    hooks.navigation = [](const platform::Url&) { return true; };
    hooks.new_window = [](platform::Url, platform::NewWindowFeatures) { return platform::NewWindowAnswer::Deny; };
    return hooks;
}

platform::TopLevelPolicy politique_vue() {
    platform::TopLevelPolicy p;
    p.schemes = {"bramolet", "about", "blob", "data"};
    p.https_site_hosts = {"localhost"};
    p.reserved_paths = {"/__quitter", "/__mise_a_jour"};
    return p;
}

std::function<platform::CloseDecision(platform::Window&, platform::WindowEvent)> crochet_fenetre(platform::App&) {
    return [](platform::Window& fenetre, platform::WindowEvent evenement) {
        if (evenement == platform::WindowEvent::ThemeChanged) appliquer_couleurs_barre(fenetre);
        return platform::CloseDecision::Proceed;
    };
}

} // namespace bramolet
