#pragma once
// The program's environment against the user's. The program may change a
// variable for itself and the engine's processes (the cache folder, on
// Linux); every other program it starts (a default application, the
// installer, its own restart) gets the user's value back.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

// A variable as the user gave it to the program: its value, or nullopt when
// it was unset.
struct UserVariable {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const UserVariable &) const = default;
};

// What the program changed in its own environment; empty when nothing.
using UserEnvironment = std::vector<UserVariable>;

// `environment` ("NAME=value" entries) with each of `user`'s variables set to
// the user's value, or removed when the user had none. Other entries keep
// their order.
[[nodiscard]] std::vector<std::string> with_user_values(std::vector<std::string> environment,
                                                        const UserEnvironment &user);

// The user's cache folder by the desktop's rule: XDG_CACHE_HOME when it holds
// an absolute path (a relative one is ignored), else ".cache" in the home.
[[nodiscard]] std::filesystem::path user_cache_folder(std::optional<std::string_view> xdg_cache_home,
                                                      const std::filesystem::path &home);

// The program's folder inside the user's cache folder: the engine's network
// cache and the compiled navigation rules.
[[nodiscard]] std::filesystem::path program_cache_folder(const std::filesystem::path &user_cache,
                                                         std::string_view identifier);

// The cache folder that the program's processes take as theirs (the
// toolkit's, the GL driver's and media caches), inside the program's folder.
// The engine's sandbox lends it to the web process, read-write, so it holds
// nothing else.
[[nodiscard]] std::filesystem::path process_cache_folder(const std::filesystem::path &program_cache);

// The folder of the program's own process alone (its GL shader cache, its
// media registry): beside the processes' folder, never lent to the web
// process, so that nothing the web process writes is ever mapped here.
[[nodiscard]] std::filesystem::path interface_cache_folder(const std::filesystem::path &program_cache);

// The variable naming the per-user cache folder.
inline constexpr const char *cache_variable = "XDG_CACHE_HOME";
// The variables naming the GL driver's shader cache and the media
// framework's registry, which would otherwise live in the cache folder.
inline constexpr const char *shader_cache_variable = "MESA_SHADER_CACHE_DIR";
inline constexpr const char *media_registry_variable = "GST_REGISTRY_1_0";

} // namespace bramolet::platform
