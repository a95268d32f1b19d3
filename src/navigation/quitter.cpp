/*
 * Decides how the main window closes. A close request either runs a script that lets the page
 * answer by navigating to the quit path, or goes ahead at once when it quickly follows another or
 * the page cannot be asked. The exit itself waits, off the UI thread, for files still on their
 * way.
 */
#include "navigation/quitter.hpp"

#include "files/remise.hpp"
#include "navigation/navigation.hpp"
#include "navigation/origine.hpp"
#include "navigation/page.hpp"
#include "shell/configuration.hpp"

#include <chrono>
#include <thread>

namespace bramolet::navigation {

std::uint64_t maintenant_ms() {
    const auto depuis_epoque = std::chrono::system_clock::now().time_since_epoch();
    // Cast to unsigned, a negative count would become a huge time.
    if (depuis_epoque.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(depuis_epoque).count());
}

std::string script_demander_page(std::string_view chemin) {
    const std::string question = "window." + std::string(page::peut_quitter);
    std::string script = "(" + question + " ? " + question + "() : Promise.resolve(true))";
    script += ".then(function(ok){ if (ok) { location.href = '";
    // The site's origin ends with "/", the path starts with one.
    script += origine_site;
    // Drops the path's own slash, so "/__quitter" follows the origin's final one without doubling
    // it; an empty path would throw here.
    script += chemin.substr(1);
    script += "'; } });";
    return script;
}

std::string script_quitter() {
    return script_demander_page(chemin_quitter);
}

platform::CloseDecision sur_demande_fermeture(const DemandeFermeture &fermeture) {
    const std::uint64_t precedente = fermeture.derniere_demande.exchange(fermeture.horloge());
    const std::uint64_t maintenant = fermeture.horloge();
    // The first request finds 0 stored, so the page is asked. After one at 10000, 13000 gives 3000
    // and closes, 14000 gives 4000 and asks again. A clock set back gives 0, not a wrapped
    // difference, and closes.
    const std::uint64_t ecoule = maintenant > precedente ? maintenant - precedente : 0;
    if (ecoule < delai_seconde_fermeture_ms) {
        // Not asked again, but the page's files are not dropped on the way out.
        if (fermeture.remise_en_cours && fermeture.quitter_apres_remise && fermeture.remise_en_cours()) {
            fermeture.quitter_apres_remise();
            return platform::CloseDecision::Prevent;
        }
        return platform::CloseDecision::Proceed;
    }

    auto principale = fermeture.trouver_fenetre ? fermeture.trouver_fenetre(shell::label_principale) : nullptr;
    if (!principale) return platform::CloseDecision::Proceed;
    if (!principale->evaluate(script_quitter())) return platform::CloseDecision::Proceed;
    return platform::CloseDecision::Prevent;
}

void quitter_apres_remise(const platform::App &app, int code, std::chrono::milliseconds patience) {
    if (!app.on_ui_thread() || fichiers::remise_au_repos(app)) {
        app.exit(code);
        return;
    }
    const auto limite = std::chrono::steady_clock::now() + patience;
    // Sleeping on the UI thread would stall the loop that the posted checks need.
    app.spawn([app, code, limite] {
        for (;;) {
            // No answer means the loop is already ending, so the polling stops.
            const bool fini = platform::call_on_ui_thread(app, [app, code, limite] {
                                  if (!fichiers::remise_au_repos(app) && std::chrono::steady_clock::now() < limite)
                                      return false;
                                  app.exit(code);
                                  return true;
                              }).value_or(true);
            if (fini) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

} // namespace bramolet::navigation
