#include "shell/hooks.hpp"

#include "files/remise.hpp"
#include "files/telechargements.hpp"
#include "navigation/navigation.hpp"
#include "navigation/quitter.hpp"
#include "platform/utf8.hpp"
#include "shell/configuration.hpp"
#include "shell/fenetre.hpp"
#include "shell/permissions_site.hpp"
#include "shell/reprise.hpp"
#include "updates/mise_a_jour.hpp"

namespace bramolet::shell {
namespace {

// Without the system opener (a component that failed to load), foreign
// addresses are simply dropped.
class OuvreurMuet final : public platform::Opener {
public:
    void open(const std::string &) override {}
};

// The fallback object means the result is not null, so the hooks can dereference it without a
// check.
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
        // Files already handed over by later launches reach the page before the program ends.
        const navigation::Actions actions{[app](int code) { navigation::quitter_apres_remise(app, code); }, *ouvreur,
                                          confirmee};
        return navigation::sur_navigation(adresse, actions);
    };
    hooks.new_window = [ouvreur](platform::Url adresse, platform::NewWindowFeatures caracteristiques) {
        return navigation::sur_nouvelle_fenetre(std::move(adresse), caracteristiques, *ouvreur);
    };
    hooks.page_load = [app](platform::PageLoad evenement, const platform::Url &adresse) {
        // First: a notice for the page goes before the files it is handed.
        mises_a_jour::sur_chargement_page(app, evenement, adresse);
        fichiers::sur_chargement_page(app, evenement, adresse);
    };
    // One map of destinations for the life of the web view.
    auto destinations = std::make_shared<fichiers::Destinations>();
    hooks.download = [app, destinations, ouvreur](platform::DownloadEvent evenement,
                                                  const platform::DownloadRequest &requete, const std::string &chemin) {
        // Where the user's downloads go now: the folder may have come back,
        // or gone, since the start.
        std::optional<fichiers::Chemin> dossier;
        if (evenement == platform::DownloadEvent::Requested) {
            const auto maintenant = platform::current_download_folder();
            if (!maintenant.empty()) dossier = platform::utf8_of(maintenant);
        }
        fichiers::Telechargements contexte{*destinations, *ouvreur, dossier};
        // Told in the main window, a pop-up's downloads too: a pop-up may be gone.
        contexte.avertir = [app, ouvreur](const fichiers::AvisTelechargement &avis) {
            if (auto fenetre = app.window(label_principale))
                (void)fenetre->show_notice(fichiers::notice_de(avis, ouvreur));
        };
        return fichiers::sur_telechargement(contexte, evenement, requete, chemin);
    };
    hooks.permission = crochet_permissions(app);
    hooks.remembered_notifications = crochet_notifications_retenues(app);
    hooks.load_failed = [app](const platform::Url &adresse) {
        auto fenetre = app.window(label_principale);
        return fenetre && sur_echec_chargement(fenetre->web_view(), adresse);
    };
    auto &rechargement = app.state<DernierRechargement>().ms;
    hooks.page_crashed = [app, &rechargement](const std::optional<platform::Url> &montree) {
        if (auto fenetre = app.window(label_principale))
            sur_arret_page(fenetre->web_view(), montree, rechargement, instant_ms());
    };
    return hooks;
}

platform::TopLevelPolicy politique_vue() {
    return navigation::politique_haut_niveau();
}

platform::WindowEventHook crochet_fenetre(platform::App &app) {
    // The last request's time lives in the application's state, so it carries over from one close
    // request to the next.
    auto &derniere = app.state<navigation::DerniereDemandeFermeture>().ms;
    return [app, &derniere](platform::NativeWindow &fenetre, platform::WindowEvent evenement) {
        // A theme change is dealt with here and lets the event proceed; a close request leaves the
        // switch, and sur_demande_fermeture then decides whether the window closes.
        switch (evenement) {
        case platform::WindowEvent::ThemeChanged:
            appliquer_couleurs_barre(fenetre);
            return platform::CloseDecision::Proceed;
        case platform::WindowEvent::CloseRequested:
            break;
        }
        return navigation::sur_demande_fermeture({
            .trouver_fenetre = [app](std::string_view label) { return app.window(label); },
            .derniere_demande = derniere,
            .remise_en_cours = [app] { return !fichiers::remise_au_repos(app); },
            .quitter_apres_remise = [app] { navigation::quitter_apres_remise(app, 0); },
        });
    };
}

} // namespace bramolet::shell
