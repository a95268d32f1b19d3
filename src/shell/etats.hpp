#pragma once
// The program's shared states, registered with the application before it is
// built: by main, and by the tests that build the program's application.

#include "platform/app.hpp"

namespace bramolet {

void gerer_etats(platform::Builder &builder);

} // namespace bramolet
