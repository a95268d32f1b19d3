// The program's start with a component that cannot initialise: its build
// fails with the error text given as the first argument, and the program's
// own start-up reports it and ends.

#include "platform/single_instance.hpp"
#include "shell/configuration.hpp"
#include "shell/demarrage.hpp"

#include <memory>

namespace {

class Refus final : public bramolet::platform::Component {
public:
    explicit Refus(std::string texte) : texte_(std::move(texte)) {}
    bramolet::platform::Result<bramolet::platform::BuildStep> on_build(bramolet::platform::App &) override {
        return bramolet::platform::fail(texte_);
    }

private:
    std::string texte_;
};

} // namespace

int main(int argc, char *argv[]) {
    using namespace bramolet;
    const auto lancement = platform::launch_info_of_process(argc, argv);
    if (lancement.args.size() < 2) return 2;
    platform::Builder constructeur;
    constructeur.component(std::make_shared<Refus>(lancement.args[1]));
    return shell::demarrer(constructeur, shell::configuration_shell());
}
