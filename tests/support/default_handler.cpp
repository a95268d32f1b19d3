/*
 * Writes a shell script that appends its first argument to a journal, a desktop entry that runs
 * the script, and a mimeapps.list that makes this entry the default for each listed type. A test
 * installs these first, lets something open an address or a file, then reads the outcome with
 * journal_lines, on the journal itself or on the path that environment_journal derives from it.
 */
#include "default_handler.hpp"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace bramolet::support {

namespace fs = std::filesystem;

void install_recording_handler(const fs::path &data_home, const fs::path &config_home, const fs::path &journal,
                               const std::vector<std::string> &variables) {
    const auto script = journal.parent_path() / "record.sh";
    {
        // The inner scope closes the stream, so that the whole script is on disk before it is made
        // executable.
        std::ofstream out(script);
        out << "#!/bin/sh\n";
        // The variables first: once the address is in the journal, a test may
        // read both.
        for (const auto &name : variables) {
            // The name is pasted into shell code as it stands, so an empty one, or one with a
            // character outside this set, throws.
            if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") != std::string::npos)
                throw std::invalid_argument("not a variable name: " + name);
            // `${NAME+set}` tests whether the variable exists, not whether it has content: an
            // empty one is written as "NAME=", and only a missing one as "NAME unset".
            out << "if [ \"${" << name << "+set}\" = set ]; then printf '%s %s\\n' \"$1\" \"" << name << "=$" << name
                << "\"; else printf '%s %s\\n' \"$1\" '" << name << " unset'; fi >> '"
                << environment_journal(journal).string() << "'\n";
        }
        out << "printf '%s\\n' \"$1\" >> '" << journal.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    // Both the entry's MimeType line and the defaults list are built from this array, which keeps
    // them in agreement.
    const std::vector<std::string_view> types{"x-scheme-handler/http",
                                              "x-scheme-handler/https",
                                              "x-scheme-handler/mailto",
                                              "x-scheme-handler/tel",
                                              "application/pdf",
                                              "image/png",
                                              "text/plain",
                                              "text/csv",
                                              "image/gif",
                                              "application/msword",
                                              "inode/directory"};
    const auto applications = data_home / "applications";
    fs::create_directories(applications);
    {
        std::ofstream desktop(applications / "bramolet-test-handler.desktop");
        // `%u` passes a single address per start, which is why the script reads only `$1`.
        desktop << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string() << " %u\nMimeType=";
        for (const auto type : types)
            desktop << type << ';';
        desktop << "\nNoDisplay=true\n";
    }
    fs::create_directories(config_home);
    std::ofstream list(config_home / "mimeapps.list");
    list << "[Default Applications]\n";
    for (const auto type : types)
        list << type << "=bramolet-test-handler.desktop\n";
}

fs::path environment_journal(const fs::path &journal) {
    // The suffix replaces the extension: `/t/opened.txt` gives `/t/opened-environment.txt`, in the
    // same folder.
    return journal.parent_path() / (journal.stem().string() + "-environment.txt");
}

std::vector<std::string> journal_lines(const fs::path &journal) {
    std::vector<std::string> lines;
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace bramolet::support
