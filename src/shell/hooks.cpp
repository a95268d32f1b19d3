#include "shell/hooks.hpp"

#include "navigation/navigation.hpp"
#include "navigation/quitter.hpp"
#include "shell/fenetre.hpp"

namespace bramolet {
namespace {

// Without the system opener (a component that failed to load), foreign
// addresses are simply dropped.
class OuvreurMuet final : public platform::Opener {
public:
    void open(const std::string &) override {}
};

std::shared_ptr<platform::Opener> ouvreur_de(const platform::App &app) {
    if (auto ouvreur = app.component<platform::Opener>()) return ouvreur;
    return std::make_shared<OuvreurMuet>();
}

} // namespace

platform::WebViewHooks crochets_vue(platform::App &app) {
    auto ouvreur = ouvreur_de(app);
    platform::WebViewHooks hooks;
    auto &confirmee = app.state<navigation::MiseAJourConfirmee>().valeur;
    hooks.navigation = [app, ouvreur, &confirmee](const platform::Url &adresse) {
        const navigation::Actions actions{[app](int code) { app.exit(code); }, *ouvreur, confirmee};
        return navigation::sur_navigation(adresse, actions);
    };
    hooks.new_window = [ouvreur](platform::Url adresse, platform::NewWindowFeatures caracteristiques) {
        return navigation::sur_nouvelle_fenetre(std::move(adresse), caracteristiques, *ouvreur);
    };
    return hooks;
}

platform::TopLevelPolicy politique_vue() {
    return navigation::politique_haut_niveau();
}

platform::WindowEventHook crochet_fenetre(platform::App &app) {
    auto &derniere = app.state<navigation::DerniereDemandeFermeture>().ms;
    return [app, &derniere](platform::NativeWindow &fenetre, platform::WindowEvent evenement) {
        const navigation::Fermeture fermeture{
            .trouver_fenetre = [app](std::string_view label) { return app.window(label); },
            .appliquer_couleurs_barre = [](platform::NativeWindow &f) { appliquer_couleurs_barre(f); },
            .derniere_demande = derniere,
        };
        return navigation::sur_evenement_fenetre(fenetre, evenement, fermeture);
    };
}

} // namespace bramolet
