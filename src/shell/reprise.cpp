/*
 * Chooses what the window loads after a failed load or a dead page process. Both handlers build
 * the start page's address through `adresse_attente`, which carries a return address only if it
 * belongs to the site. The crash handler also compares two times, which must come from the same
 * clock.
 */
#include "shell/reprise.hpp"

#include "files/remise.hpp"
#include "navigation/origine.hpp"
#include "platform/facts.hpp"
#include "platform/url_text.hpp"

#include <chrono>

namespace bramolet::shell {
namespace {

bool du_site(const platform::Url &adresse) {
    static const auto site = platform::parse_url(navigation::origine_site);
    return site && fichiers::origine_du_site(adresse, *site);
}

} // namespace

std::string adresse_attente(const std::optional<platform::Url> &retour, bool panne) {
    std::string adresse =
        platform::local_asset_url(platform::local_asset_origin(navigation::schema_local), "/index.html");
    std::string requete;
    // The whole address in one query value, which the page reads back as it is.
    if (retour && du_site(*retour))
        requete =
            "retour=" + platform::url_text::percent_encode(retour->href, platform::url_text::EncodeSet::Component);
    // The "&" is needed only after `retour`; alone, the query is "panne=1".
    if (panne) requete += (requete.empty() ? "" : "&") + std::string("panne=1");
    if (!requete.empty()) adresse += "?" + requete;
    return adresse;
}

bool sur_echec_chargement(platform::WebView &vue, const platform::Url &adresse) {
    if (!du_site(adresse)) return false;
    auto attente = platform::parse_url(adresse_attente(adresse, false));
    return attente && vue.load(*attente).has_value();
}

void sur_arret_page(platform::WebView &vue, const std::optional<platform::Url> &montree,
                    std::atomic<std::uint64_t> &dernier_rechargement, std::uint64_t maintenant) {
    const std::uint64_t dernier = dernier_rechargement.load();
    // Zero is tested apart, as a small clock value would otherwise look recent. With a last reload
    // at 100000, a crash at 150000 is recent and one at 160000 is not.
    const bool recent = dernier != 0 && maintenant - dernier < delai_entre_rechargements_ms;
    std::optional<platform::Url> cible;
    const auto local = platform::local_asset_origin(navigation::schema_local);
    const bool page_locale = montree && montree->scheme == local.scheme && montree->host == local.host;
    if (!recent && montree && (du_site(*montree) || page_locale)) {
        // Stored on a reload only, so showing the notice does not extend the delay.
        dernier_rechargement = maintenant;
        cible = *montree;
    } else {
        cible = platform::parse_url(adresse_attente(montree, true));
    }
    if (cible) (void)vue.load(*cible);
}

std::uint64_t instant_ms() {
    const auto depuis = std::chrono::steady_clock::now().time_since_epoch();
    // The added 1 keeps 0 free to mean "never".
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(depuis).count()) + 1;
}

} // namespace bramolet::shell
