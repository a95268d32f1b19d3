#include "platform/environment.hpp"

#include <algorithm>

namespace bramolet::platform {

namespace {

// Whether `entry` ("NAME=value", or a bare word) sets `name`.
bool sets(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

} // namespace

std::vector<std::string> with_user_values(std::vector<std::string> environment, const UserEnvironment &user) {
    for (const UserVariable &variable : user) {
        // Every entry of the name goes: a second one would be read by some
        // programs and not by others.
        std::erase_if(environment, [&](const std::string &entry) { return sets(entry, variable.name); });
        if (variable.value) environment.push_back(variable.name + "=" + *variable.value);
    }
    return environment;
}

std::filesystem::path user_cache_folder(std::optional<std::string_view> xdg_cache_home,
                                        const std::filesystem::path &home) {
    if (xdg_cache_home && !xdg_cache_home->empty() && xdg_cache_home->front() == '/')
        return std::filesystem::path(*xdg_cache_home);
    return home / ".cache";
}

std::filesystem::path program_cache_folder(const std::filesystem::path &user_cache, std::string_view identifier) {
    return user_cache / identifier;
}

std::filesystem::path process_cache_folder(const std::filesystem::path &program_cache) {
    return program_cache / "moteur";
}

std::filesystem::path interface_cache_folder(const std::filesystem::path &program_cache) {
    return program_cache / "interface";
}

} // namespace bramolet::platform
