/*
 * Registers the states that hooks later fetch by type. crochets_vue and crochet_fenetre keep
 * references into some of them, so this must run before the window and its hooks are made.
 */
#include "shell/etats.hpp"

#include "files/etats.hpp"
#include "navigation/navigation.hpp"
#include "navigation/quitter.hpp"
#include "shell/reprise.hpp"

namespace bramolet::shell {

void gerer_etats(platform::Builder &builder, std::vector<std::string> fichiers_en_attente) {
    builder.manage<fichiers::EnAttente>(std::move(fichiers_en_attente));
    builder.manage<fichiers::PagePrete>();
    builder.manage<fichiers::Remise>();
    builder.manage<navigation::MiseAJourConfirmee>();
    builder.manage<navigation::DerniereDemandeFermeture>();
    builder.manage<DernierRechargement>();
}

} // namespace bramolet::shell
