/*
 * Lists addresses with the effect expected of each, all judged under the one policy site_essai. A
 * row is a CasNavigation, which pairs an address with its Effet. The stream operator prints the
 * address alone, so that a failing row can name itself in a test's output.
 */
#pragma once
// What the window does with each address it is asked to show, for a site on
// bramolet.fr: the navigation table that the navigation hook and the engine's
// own rules are both held to.

#include "navigation/navigation.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace bramolet::support {

inline constexpr navigation::Politique site_essai{"bramolet", "", "bramolet.fr", ".bramolet.fr"};

enum class Effet { Charge, Quitte, ConfirmeMiseAJour, Ouvre, Rien };

struct CasNavigation {
    std::string adresse;
    Effet effet;
};

// Must stay in the namespace of CasNavigation, where argument-dependent lookup finds it.
inline std::ostream &operator<<(std::ostream &os, const CasNavigation &c) {
    return os << c.adresse;
}

inline const std::vector<CasNavigation> cas_navigation = {
    {"https://bramolet.fr/", Effet::Charge},
    {"https://bramolet.fr/dossier/page?x=1#y", Effet::Charge},
    {"https://www.bramolet.fr/", Effet::Charge},
    {"bramolet://localhost/index.html", Effet::Charge},
    {"about:blank", Effet::Charge},
    {"blob:https://bramolet.fr/1234", Effet::Charge},
    {"blob:https://www.bramolet.fr/1234", Effet::Charge},
    {"blob:https://autre.com/1234", Effet::Rien},
    {"blob:http://bramolet.fr/1234", Effet::Rien},
    {"blob:null/1234", Effet::Rien},
    {"about:blank#x", Effet::Charge},
    {"about:srcdoc", Effet::Rien},
    {"about:config", Effet::Rien},
    {"data:text/html,x", Effet::Charge},
    {"https://bramolet.fr/__quitter", Effet::Quitte},
    {"https://bramolet.fr/__quitter?raison=fermeture", Effet::Quitte},
    {"https://bramolet.fr/__quitter#fin", Effet::Quitte},
    {"https://bramolet.fr/./__quitter", Effet::Quitte},
    {"https://bramolet.fr:8443/__quitter", Effet::Quitte},
    {"https://www.bramolet.fr/__quitter", Effet::Quitte},
    {"bramolet://localhost/__quitter", Effet::Quitte},
    {"https://bramolet.fr/__quitter/", Effet::Charge},
    {"https://bramolet.fr/__QUITTER", Effet::Charge},
    {"https://bramolet.fr/x/__quitter", Effet::Charge},
    {"https://bramolet.fr/%5F_quitter", Effet::Charge},
    {"https://bramolet.fr/__quitter2", Effet::Charge},
    {"http://bramolet.fr/__quitter", Effet::Ouvre},
    {"https://autre.com/__quitter", Effet::Ouvre},
    {"https://bramolet.fr/__mise_a_jour", Effet::ConfirmeMiseAJour},
    {"https://bramolet.fr/__mise_a_jour?v=1.4.0#x", Effet::ConfirmeMiseAJour},
    {"https://www.bramolet.fr/__mise_a_jour", Effet::ConfirmeMiseAJour},
    {"bramolet://localhost/__mise_a_jour", Effet::ConfirmeMiseAJour},
    {"https://bramolet.fr/__mise_a_jour/", Effet::Charge},
    {"https://bramolet.fr/__Mise_A_Jour", Effet::Charge},
    {"http://bramolet.fr/__mise_a_jour", Effet::Ouvre},
    {"https://autre.com/__mise_a_jour", Effet::Ouvre},
    {"https://autre.com/", Effet::Ouvre},
    {"http://bramolet.fr/", Effet::Ouvre},
    {"https://bramolet.fr./", Effet::Ouvre},
    {"mailto:jean@bramolet.fr", Effet::Ouvre},
    {"tel:+33123456789", Effet::Rien},
    {"file:///etc/passwd", Effet::Rien},
    {"ws://bramolet.fr/", Effet::Rien},
    // Near misses: a trailing dot, a glued or borrowed host, user info,
    // reserved paths encoded, upper-cased or only in the query or fragment.
    {"https://www.bramolet.fr./", Effet::Ouvre},
    {"https://bramolet.fr./__quitter", Effet::Ouvre},
    {"https://xbramolet.fr/", Effet::Ouvre},
    {"https://xbramolet.fr/__quitter", Effet::Ouvre},
    {"https://bramolet.fr.autre.com/", Effet::Ouvre},
    {"https://bramolet.fr@autre.com/", Effet::Ouvre},
    {"https://bramolet.fr@autre.com/__quitter", Effet::Ouvre},
    {"https://autre.com/#.bramolet.fr", Effet::Ouvre},
    {"https://u:p@bramolet.fr/", Effet::Charge},
    {"https://u:p@bramolet.fr/__quitter", Effet::Quitte},
    {"https://u@www.bramolet.fr/__mise_a_jour", Effet::ConfirmeMiseAJour},
    {"https://BRAMOLET.FR/__quitter", Effet::Quitte},
    {"https://bramolet.fr/__MISE_A_JOUR", Effet::Charge},
    {"https://bramolet.fr/%5F%5Fmise_a_jour", Effet::Charge},
    {"https://bramolet.fr/__quitter%2F", Effet::Charge},
    {"https://bramolet.fr/#/__quitter", Effet::Charge},
    {"https://bramolet.fr/?/__quitter", Effet::Charge},
    {"https://bramolet.fr/__mise_a_jour#x", Effet::ConfirmeMiseAJour},
};

} // namespace bramolet::support
