// The program as src/main.cpp starts it, whose window can never be made:
// every start gets as far as a new version that cannot start on this system
// would, then ends with the failure status (1), before any window and
// without a report. Built as 1.4.0, it is the update that the update tests
// install over 1.3.1 to see it give its place back.

#include "configuration_generee.hpp"
#include "files/reception.hpp"
#include "files/remise.hpp"
#include "platform/app.hpp"
#include "platform/dialogs.hpp"
#include "platform/opener.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_state.hpp"
#include "shell/configuration.hpp"
#include "shell/etats.hpp"
#include "updates/updater.hpp"

#include <memory>
#include <optional>

int main(int argc, char **argv) {
    using namespace bramolet;

    const platform::LaunchInfo lancement = platform::launch_info_of_process(argc, argv);
    platform::Builder builder;
    builder.component(std::make_shared<platform::SingleInstance>(lancement, fichiers::sur_seconde_instance));
    builder.component(std::make_shared<platform::WindowStateStore>(".window-state.json"));
    builder.component(platform::make_system_opener());
    builder.component(platform::make_system_dialogs());
    builder.component(std::make_shared<mises_a_jour::ComposantMiseAJour>(
        std::string(configuration::point_mise_a_jour), std::string(configuration::cle_publique_mise_a_jour), nullptr,
        fichiers::chemins_en_attente));
    shell::gerer_etats(builder, fichiers::fichiers_des_arguments(lancement.args, std::nullopt));
    builder.setup([](platform::App &) -> platform::Result<void> { return platform::fail("no window in this build"); });

    auto app = builder.build(shell::configuration_shell());
    if (!app) return 1;
    app->run();
}
