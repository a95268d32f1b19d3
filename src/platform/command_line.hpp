#pragma once
// Command lines read back by Windows programs (CommandLineToArgvW's rules),
// written once for every program that builds one: the restart after an
// update and the installer's hand-off.

#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

// One argument, always quoted: backslashes are literal unless they precede a
// quote, where they are doubled and the quote escaped.
[[nodiscard]] std::string quote_windows_argument(std::string_view argument);

// The arguments quoted and separated by one space.
[[nodiscard]] std::string windows_command_line(const std::vector<std::string> &arguments);

} // namespace bramolet::platform
