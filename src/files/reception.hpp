#pragma once
// What a later launch hands to the running instance.

#include "platform/app.hpp"

#include <string>
#include <vector>

namespace bramolet {

// Called on the UI thread with the later launch's arguments and working
// directory: the running window comes forward.
void sur_seconde_instance(platform::App &app, std::vector<std::string> arguments, std::string repertoire);

} // namespace bramolet
