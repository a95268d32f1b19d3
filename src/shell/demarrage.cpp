/*
 * Registers the French failure report before building, then runs the application; a failed build
 * is reported here and returns 1.
 */
#include "shell/demarrage.hpp"

#include "shell/echec_demarrage.hpp"

namespace bramolet::shell {

int demarrer(platform::Builder &constructeur, platform::ShellConfig configuration) {
    constructeur.failure_report(signaler_echec_demarrage);
    auto app = constructeur.build(std::move(configuration));
    if (!app) {
        signaler_echec_demarrage(app.error().text);
        return 1;
    }
    app->run();
}

} // namespace bramolet::shell
