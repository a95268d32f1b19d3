#pragma once
// Files as the tests handle them: read whole, written whole, and the names
// a folder holds.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace bramolet::support {

// The whole file; empty when it cannot be read.
[[nodiscard]] inline std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the whole file, creating its folder.
inline void write_file(const std::filesystem::path &path, const std::string &text) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted; none when the folder does not exist.
[[nodiscard]] inline std::vector<std::string> file_names(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    std::error_code absent;
    for (std::filesystem::directory_iterator it(folder, absent), end; !absent && it != end; ++it)
        names.push_back(it->path().filename().string());
    std::ranges::sort(names);
    return names;
}

} // namespace bramolet::support
