#pragma once
// A default application for the desktop's lookups, installed in private XDG
// folders: a script that writes each address or file it is given, one per
// line, into a journal.

#include <filesystem>
#include <string>
#include <vector>

namespace bramolet::support {

// Makes the recorder the default handler of http, https, mailto and tel
// addresses, of PDF, PNG, plain-text, CSV, GIF and Word files, and of
// folders (what stands for the file manager), for a
// process whose XDG_DATA_HOME is `data_home` and XDG_CONFIG_HOME
// `config_home`. The script lives beside `journal`. At each start it also
// writes, in `environment_journal(journal)`, one line per variable named in
// `variables`: what it was given, a space, then "NAME=value" or "NAME unset".
void install_recording_handler(const std::filesystem::path &data_home, const std::filesystem::path &config_home,
                               const std::filesystem::path &journal, const std::vector<std::string> &variables = {});

// The journal's lines (none when it does not exist yet).
[[nodiscard]] std::vector<std::string> journal_lines(const std::filesystem::path &journal);

// Where the handler writes the variables it was started with.
[[nodiscard]] std::filesystem::path environment_journal(const std::filesystem::path &journal);

} // namespace bramolet::support
