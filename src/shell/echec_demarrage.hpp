#pragma once

#include <string>
#include <string_view>

namespace bramolet::shell {

// The French report of a start that failed, around the shell's own error text.
[[nodiscard]] std::string message_echec_demarrage(std::string_view erreur, std::string_view hote_site);

// Shows the report; returns once the user has closed it.
void signaler_echec_demarrage(std::string_view erreur);

} // namespace bramolet::shell
