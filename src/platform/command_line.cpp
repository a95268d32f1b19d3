/*
 * Each argument is quoted on its own and joined with a space, so an empty one still yields "" and
 * keeps its place.
 */
#include "platform/command_line.hpp"

namespace bramolet::platform {

std::string quote_windows_argument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: a doubled pair plus the quote's escape.
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\'); // before the closing quote
    quoted += '"';
    return quoted;
}

std::string windows_command_line(const std::vector<std::string> &arguments) {
    std::string line;
    for (const auto &argument : arguments) {
        if (!line.empty()) line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

} // namespace bramolet::platform
