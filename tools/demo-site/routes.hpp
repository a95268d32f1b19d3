#pragma once

#include "journal.hpp"
#include "options.hpp"

#include <httplib.h>

namespace demo {

// What the handlers share; it outlives both listeners.
struct Contexte {
    Journal &journal;
    Arret &arret;
    const Options &options;
};

// The site itself, on https: the demo application, the test pages, the
// health probe, the downloads and the control endpoints under "/__demo/".
void installer_site(httplib::Server &serveur, const Contexte &contexte);

// The plain-http listener on 127.0.0.1: a foreign origin for frames, and the
// site host's "http" addresses.
void installer_site_http(httplib::Server &serveur, const Contexte &contexte);

} // namespace demo
