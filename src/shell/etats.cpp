/*
 * Registers the shared states by type; the window and web view hooks fetch two of them through
 * app.state when the window is set up.
 */
#include "shell/etats.hpp"

#include "files/etats.hpp"
#include "navigation/navigation.hpp"
#include "navigation/quitter.hpp"

namespace bramolet {

void gerer_etats(platform::Builder &builder, std::vector<std::string> fichiers_en_attente) {
    builder.manage<EnAttente>(std::move(fichiers_en_attente));
    builder.manage<PagePrete>();
    builder.manage<Remise>();
    builder.manage<navigation::MiseAJourConfirmee>();
    builder.manage<navigation::DerniereDemandeFermeture>();
}

} // namespace bramolet
