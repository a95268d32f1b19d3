#pragma once
// Facts about the platform that only the linked backend knows.

#include "platform/bridge.hpp"

#include <string>
#include <string_view>

namespace bramolet::platform {

// The platform's name as pages see it: "linux", "windows".
[[nodiscard]] std::string_view platform_name();

// Where this backend serves the shell's own pages, given the program's name
// for them: a private scheme "{name}://localhost" where the engine has them,
// an https host "{name}.localhost" where it does not.
[[nodiscard]] LocalAssetOrigin local_asset_origin(std::string_view name);

// The address of a page of that origin ("/index.html").
[[nodiscard]] inline std::string local_asset_url(const LocalAssetOrigin &origin, std::string_view path) {
    return origin.scheme + "://" + origin.host + std::string(path);
}

} // namespace bramolet::platform
