#include "navigation/quitter.hpp"

#include "navigation/navigation.hpp"
#include "navigation/origine.hpp"
#include "shell/configuration.hpp"

#include <chrono>

namespace bramolet::navigation {

std::uint64_t maintenant_ms() {
    const auto depuis_epoque = std::chrono::system_clock::now().time_since_epoch();
    if (depuis_epoque.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(depuis_epoque).count());
}

std::string script_quitter() {
    std::string script = "(window.bramoletPeutQuitter ? window.bramoletPeutQuitter() : Promise.resolve(true))"
                         ".then(function(ok){ if (ok) { location.href = '";
    // The site's origin ends with "/", the path starts with one.
    script += origine_site;
    script += chemin_quitter.substr(1);
    script += "'; } });";
    return script;
}

namespace {

platform::CloseDecision sur_demande_fermeture(const Fermeture &fermeture) {
    const std::uint64_t precedente = fermeture.derniere_demande.exchange(fermeture.horloge());
    const std::uint64_t maintenant = fermeture.horloge();
    const std::uint64_t ecoule = maintenant > precedente ? maintenant - precedente : 0;
    if (ecoule < delai_seconde_fermeture_ms) {
        // Not asked again, but the page's files are not dropped on the way out.
        if (fermeture.remise_en_cours && fermeture.quitter_apres_remise && fermeture.remise_en_cours()) {
            fermeture.quitter_apres_remise();
            return platform::CloseDecision::Prevent;
        }
        return platform::CloseDecision::Proceed;
    }

    auto principale = fermeture.trouver_fenetre ? fermeture.trouver_fenetre(label_principale) : nullptr;
    if (!principale) return platform::CloseDecision::Proceed;
    if (!principale->evaluate(script_quitter())) return platform::CloseDecision::Proceed;
    return platform::CloseDecision::Prevent;
}

} // namespace

platform::CloseDecision sur_evenement_fenetre(platform::NativeWindow &fenetre, platform::WindowEvent evenement,
                                              const Fermeture &fermeture) {
    switch (evenement) {
    case platform::WindowEvent::CloseRequested:
        return sur_demande_fermeture(fermeture);
    case platform::WindowEvent::ThemeChanged:
        if (fermeture.appliquer_couleurs_barre) fermeture.appliquer_couleurs_barre(fenetre);
        return platform::CloseDecision::Proceed;
    }
    return platform::CloseDecision::Proceed;
}

} // namespace bramolet::navigation
