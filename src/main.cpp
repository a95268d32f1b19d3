// Start-up: assemble the shell and its components, register the shared
// states, build, run. The process ends with the event loop's exit code.

#include "configuration_generee.hpp"
#include "files/reception.hpp"
#include "files/remise.hpp"
#include "platform/app.hpp"
#include "platform/dialogs.hpp"
#include "platform/opener.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_state.hpp"
#include "shell/configuration.hpp"
#include "shell/demarrage.hpp"
#include "shell/etats.hpp"
#include "shell/fenetre.hpp"
#include "updates/mise_a_jour.hpp"
#include "updates/updater.hpp"

#include <memory>
#include <optional>
#include <vector>

int main(int argc, char **argv) {
    using namespace bramolet;

    const platform::LaunchInfo lancement = platform::launch_info_of_process(argc, argv);
    // Taken while the process has one thread, before anything it starts
    // could inherit it.
    auto echec_installateur = platform::take_environment_variable(mises_a_jour::variable_echec_installateur);
    platform::Builder builder;
    builder.component(std::make_shared<platform::SingleInstance>(lancement, fichiers::sur_seconde_instance));
    builder.component(std::make_shared<platform::WindowStateStore>(".window-state.json"));
    builder.component(platform::make_system_opener());
    builder.component(platform::make_system_dialogs());
    // The new version opens what this one has not delivered yet, and what
    // the one before left for it.
    builder.component(std::make_shared<mises_a_jour::ComposantMiseAJour>(
        std::string(configuration::point_mise_a_jour), std::string(configuration::cle_publique_mise_a_jour), nullptr,
        fichiers::chemins_en_attente, nullptr, fichiers::sur_fichiers_laisses));

    // Relative paths stay relative: the process keeps its working directory.
    shell::gerer_etats(builder, fichiers::fichiers_des_arguments(lancement.args, std::nullopt));
    builder.manage<mises_a_jour::EchecInstallateur>(mises_a_jour::EchecInstallateur{std::move(echec_installateur)});
    builder.setup(shell::mise_en_place);

    return shell::demarrer(builder, shell::configuration_shell());
}
