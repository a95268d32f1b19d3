#pragma once
// The program's folders on a Linux desktop.

#include "platform/environment.hpp"
#include "platform/result.hpp"

#include <filesystem>
#include <string>
#include <utility>

namespace bramolet::platform::gtk {

// Points the program's processes at a cache folder of their own, inside the
// program's folder of the user's cache folder; returns that program folder
// and the user's value of the variable; fails when that folder cannot be
// made. Call it once, before anything of GLib reads the cache folder.
Result<std::pair<std::filesystem::path, UserEnvironment>> take_own_cache_folder(const std::string &identifier);

// The user's download folder, as the desktop configures it.
std::filesystem::path user_download_folder();

} // namespace bramolet::platform::gtk
