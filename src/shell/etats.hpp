#pragma once
// The program's shared states, registered with the application before it is
// built: by main, and by the tests that build the program's application.

#include "platform/app.hpp"

#include <string>
#include <vector>

namespace bramolet::shell {

// `fichiers_en_attente`: the native paths of the launch's own files, waiting
// for the site's page.
void gerer_etats(platform::Builder &builder, std::vector<std::string> fichiers_en_attente = {});

} // namespace bramolet::shell
