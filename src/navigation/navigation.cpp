/*
 * Decides what becomes of an address that the web view wants to show. The address is first tested
 * against the policy: one that passes loads unless its path is a command, and one that fails goes
 * to ouvrir_externe. The engine's own policy is built from the same values, so a change to the
 * rules concerns both.
 */
#include "navigation/navigation.hpp"

#include <string>

namespace bramolet::navigation {

bool sur_navigation(const platform::Url &adresse, const Actions &actions) {
    const bool autorisee = adresse_autorisee(adresse, actions.politique);
    if (autorisee && adresse.path == chemin_quitter) {
        // Without a callback the address still does not load.
        if (actions.quitter) actions.quitter(0);
        return false;
    }
    if (autorisee && adresse.path == chemin_mise_a_jour) {
        actions.mise_a_jour_confirmee.exchange(true);
        return false;
    }
    if (autorisee) return true;
    ouvrir_externe(adresse, actions.ouvreur);
    return false;
}

platform::NewWindowAnswer sur_nouvelle_fenetre(platform::Url adresse, platform::NewWindowFeatures caracteristiques,
                                               platform::Opener &ouvreur, const Politique &politique) {
    (void)caracteristiques;
    // An allowed address outside the prefix is denied too: an https page then goes to the default
    // handler, while ouvrir_externe drops a data: address.
    if (adresse_autorisee(adresse, politique) && adresse.path.starts_with(prefixe_nouvelle_fenetre))
        return platform::NewWindowAnswer::Allow;
    ouvrir_externe(adresse, ouvreur);
    return platform::NewWindowAnswer::Deny;
}

platform::TopLevelPolicy politique_haut_niveau(const Politique &politique) {
    platform::TopLevelPolicy resultat;
    resultat.schemes = {std::string(politique.schema_local), "data"};
    resultat.addresses = {"about:blank"};
    resultat.https_site_hosts = {std::string(politique.hote_site)};
    if (!politique.hote_local.empty()) resultat.hosts_any_scheme = {std::string(politique.hote_local)};
    resultat.reserved_paths = {std::string(chemin_quitter), std::string(chemin_mise_a_jour)};
    return resultat;
}

} // namespace bramolet::navigation
