// The user's folders as Windows knows them: the roaming application data
// (the program's data folder is the identifier inside it), the local one
// (the engine's data) and Downloads.

#include "platform/app.hpp"
#include "platform/win32/win32.hpp"

#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace bramolet::platform {

namespace {

Result<std::filesystem::path> known_folder(const KNOWNFOLDERID &id, const char *name) {
    wchar_t *path = nullptr;
    // KF_FLAG_CREATE: a fresh profile may not have made the folder yet.
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
    std::filesystem::path folder;
    if (SUCCEEDED(result) && path) folder = path;
    ::CoTaskMemFree(path);
    if (folder.empty()) return fail(std::string("SHGetKnownFolderPath ") + name + ": error " + std::to_string(result));
    return folder;
}

} // namespace

std::filesystem::path current_download_folder() {
    return known_folder(FOLDERID_Downloads, "Downloads").value_or(std::filesystem::path());
}

Result<Paths> resolve_paths(const std::string &identifier) {
    auto data = known_folder(FOLDERID_RoamingAppData, "RoamingAppData");
    if (!data) return std::unexpected(data.error());
    Paths paths;
    paths.data_dir = *data / win32::wide_of_utf8(identifier);
    // The engine's browsing data is large and of this machine only: in the
    // local application data, never in a roaming profile.
    if (auto local = known_folder(FOLDERID_LocalAppData, "LocalAppData"))
        paths.cache_dir = *local / win32::wide_of_utf8(identifier);
    // Moved to a drive that is gone or a share that is offline, the folder
    // stops downloads only, not the program: asked again at each download.
    paths.download_dir = current_download_folder();
    return paths;
}

} // namespace bramolet::platform
