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

// Whether a request for one of the shell's pages comes from the shell's own
// pages (or from nobody: the shell itself, the user's reload). Where the
// engine cannot keep other pages away from that origin, this refuses what
// another site asks for: `fetch_site` is the request's Sec-Fetch-Site,
// `origin` and `referrer` its Origin and Referer (empty when not sent), and
// `local_origin` the shell's own ("https://bramolet.localhost").
[[nodiscard]] bool local_asset_request_allowed(std::string_view local_origin, std::string_view fetch_site,
                                               std::string_view origin, std::string_view referrer);

// The Content-Type to send: texts are UTF-8.
[[nodiscard]] std::string content_type_of(const EmbeddedAsset &asset);

} // namespace bramolet::platform
