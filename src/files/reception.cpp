#include "files/reception.hpp"

#include "shell/configuration.hpp"

namespace bramolet {

void sur_seconde_instance(platform::App &app, std::vector<std::string> arguments, std::string repertoire) {
    (void)arguments;
    (void)repertoire;
    if (auto fenetre = app.window(label_principale)) (void)fenetre->bring_forward();
}

} // namespace bramolet
