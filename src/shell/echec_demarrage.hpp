#pragma once

#include "platform/app.hpp"

#include <string>
#include <string_view>

namespace bramolet {

// The French report of a start that failed, around the shell's own error text.
[[nodiscard]] std::string message_echec_demarrage(std::string_view erreur, std::string_view hote_site);

// Shows the report; returns once the user has closed it.
void signaler_echec_demarrage(std::string_view erreur);

// Builds the application and runs it. A build that fails is reported, and
// the process then ends with status 1 (the returned value).
[[nodiscard]] int demarrer(platform::Builder &constructeur, platform::ShellConfig configuration);

} // namespace bramolet
