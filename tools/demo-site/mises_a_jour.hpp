#pragma once

#include "routes.hpp"

#include <filesystem>

namespace demo {

// The update area: "/telechargements/<windows|linux>/latest.json" and the
// packages beside it, from the folder the build fills (a signed next version
// of the program), with the faults the tests switch on through
// "/__demo/mise-a-jour?mode=…". By default there is no manifest, so a
// program run against the site finds no update. Held answers give up when
// `arret` fires.
void installer_mises_a_jour(httplib::Server &serveur, Arret &arret);

// A release's output folder in its place: "/telechargements/<system>/<file>"
// is that folder's file, as the real site would serve it once copied there.
void installer_publication(httplib::Server &serveur, const std::filesystem::path &dossier);

} // namespace demo
