#pragma once

#include "platform/app.hpp"

namespace bramolet::shell {

// Builds the application and runs it. A start that fails (the build, or the
// set-up once the loop runs) is told to the user in French, and the process
// then ends with status 1 (the returned value, for a failed build).
[[nodiscard]] int demarrer(platform::Builder &constructeur, platform::ShellConfig configuration);

} // namespace bramolet::shell
