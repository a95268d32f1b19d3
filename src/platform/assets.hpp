#pragma once
// The pages carried inside the binary, and which of them answers an address
// of the shell's own origin.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace bramolet::platform {

struct EmbeddedAsset {
    std::string_view path;         // "/index.html"
    std::string_view content_type; // "text/html"
    std::string_view bytes;
};

// The asset for a request path: the path itself, then "path.html", then
// "path/index.html", then "/index.html" (the start page answers every
// unknown address). nullptr only when the table has no "/index.html".
// An empty path is "/".
[[nodiscard]] const EmbeddedAsset *find_embedded_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

// The Content-Type to send: texts are UTF-8.
[[nodiscard]] std::string content_type_of(const EmbeddedAsset &asset);

} // namespace bramolet::platform
