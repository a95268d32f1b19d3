#pragma once

#include <httplib.h>

namespace demo {

// Downloads for the program's download hook (a PDF named facture.PDF, a GIF,
// a .doc, a name given by Content-Disposition alone, one that breaks off
// halfway), under "/fichiers/".
void installer_fichiers(httplib::Server &serveur);

} // namespace demo
