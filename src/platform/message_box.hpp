#pragma once
// A native error box that needs no running application: the report of a
// start that failed before any window existed.

#include <string>

namespace bramolet::platform {

// Shows the box and returns once the user has closed it. Where no display
// can be opened, the text goes to standard error instead.
void show_error_box(const std::string &caption, const std::string &text);

} // namespace bramolet::platform
