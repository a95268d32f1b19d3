// The program's folders on a Linux desktop, and the name of its platform.

#include "platform/gtk/paths-gtk.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/downloads.hpp"
#include "platform/facts.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <tuple>

namespace bramolet::platform::gtk {

// The engine's sandbox lends the web process the user's whole cache folder,
// read-write, and has no call to take a path away: other programs' caches
// and the thumbnails of the user's files live there. The program's
// processes take a folder of their own as their cache folder instead; the
// programs it starts get the user's back (Paths::user_environment).
// What this process maps from a cache (the GL driver's compiled shaders,
// which are native code, and the media registry) goes to a folder of its
// own that the web process never sees: the web process, which inherits the
// same variables, then keeps those two caches in memory only.
Result<std::pair<std::filesystem::path, UserEnvironment>> take_own_cache_folder(const std::string &identifier) {
    UserEnvironment user;
    for (const char *name : {cache_variable, shader_cache_variable, media_registry_variable}) {
        const char *value = g_getenv(name);
        user.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    const char *user_value = g_getenv(cache_variable);
    const std::filesystem::path program = program_cache_folder(
        user_cache_folder(user_value ? std::optional<std::string_view>(user_value) : std::nullopt, g_get_home_dir()),
        identifier);
    const std::filesystem::path own = process_cache_folder(program);
    const std::filesystem::path interface = interface_cache_folder(program);
    // The engine's launcher fails on a cache folder that is not one, and the
    // engine then aborts the program at its first page without a word.
    for (const auto &folder : {own, interface})
        if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
            return fail("the cache folder " + folder.string() + " cannot be made: " + g_strerror(errno));
    g_setenv(cache_variable, own.c_str(), TRUE);
    g_setenv(shader_cache_variable, (interface / "mesa_shader_cache").c_str(), TRUE);
    g_setenv(media_registry_variable, (interface / "gstreamer-registry.bin").c_str(), TRUE);
    return std::pair{program, std::move(user)};
}

// The user's download folder, as the desktop configures it.
std::filesystem::path user_download_folder() {
    const char *configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return download_folder(configured ? std::optional<std::filesystem::path>(configured) : std::nullopt,
                           g_get_home_dir());
}

} // namespace bramolet::platform::gtk

namespace bramolet::platform {

std::string_view platform_name() {
    return "linux";
}

LocalAssetOrigin local_asset_origin(std::string_view name) {
    // A private scheme of its own, registered as display-isolated.
    return {std::string(name), "localhost"};
}

std::filesystem::path current_download_folder() {
    return gtk::user_download_folder();
}

Result<Paths> resolve_paths(const std::string &identifier) {
    Paths paths;
    // Before anything reads it: GLib keeps the first answer for good, and the
    // engine lends that folder to the web process.
    auto cache = gtk::take_own_cache_folder(identifier);
    if (!cache) return std::unexpected(cache.error());
    std::tie(paths.cache_dir, paths.user_environment) = std::move(*cache);
    paths.data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier;
    paths.download_dir = gtk::user_download_folder();
    return paths;
}

} // namespace bramolet::platform
