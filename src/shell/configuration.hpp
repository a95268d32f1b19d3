#pragma once
// The configuration record of this build, as the shell sees it.

#include "platform/app.hpp"

#include <string>

namespace bramolet::shell {

// The program's one window.
inline constexpr const char *label_principale = "principale";

[[nodiscard]] platform::ShellConfig configuration_shell();

// The site's grants: start-dragging and toggle-maximized for https pages on
// the site host and its subdomains, on the site's port.
[[nodiscard]] std::vector<platform::Grant> permissions(std::string_view hote_site, std::string_view port_site);

} // namespace bramolet::shell
