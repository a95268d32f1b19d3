/*
 * Composes the French start-failure text apart from the box that shows it, so the wording can be
 * had without opening a window.
 */
#include "shell/echec_demarrage.hpp"

#include "configuration_generee.hpp"
#include "platform/message_box.hpp"

namespace bramolet::shell {

// With "no display" as erreur, the text opens "Bramolet n'a pas pu démarrer (no display)."
std::string message_echec_demarrage(std::string_view erreur, std::string_view hote_site) {
    std::string texte = "Bramolet n'a pas pu démarrer (";
    texte += erreur;
    texte += ").\n\nRedémarrez l'ordinateur, puis réinstallez Bramolet depuis ";
    texte += hote_site;
    texte += " si le problème persiste. Vous pouvez aussi utiliser Bramolet dans votre navigateur.";
    return texte;
}

void signaler_echec_demarrage(std::string_view erreur) {
    platform::show_error_box(std::string(configuration::nom_produit),
                             message_echec_demarrage(erreur, configuration::hote_site));
}

} // namespace bramolet::shell
