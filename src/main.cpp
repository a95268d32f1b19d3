// Start-up: assemble the shell, register the shared states, build, run.

#include "files/etats.hpp"
#include "platform/app.hpp"
#include "platform/opener.hpp"
#include "shell/configuration.hpp"
#include "shell/echec_demarrage.hpp"
#include "shell/fenetre.hpp"

#include <cstdlib>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
    using namespace bramolet;
    (void)argc;
    (void)argv;

    platform::Builder builder;
    builder.component(platform::make_system_opener());

    builder.manage<EnAttente>(std::vector<std::filesystem::path>{});
    builder.manage<PagePrete>();
    builder.manage<Remise>();
    builder.setup(mise_en_place);

    auto app = builder.build(configuration_shell());
    if (!app) {
        signaler_echec_demarrage(app.error().text);
        return 1;
    }
    app->run();
}
