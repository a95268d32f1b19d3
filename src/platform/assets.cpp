/*
 * Picks which embedded page answers a request path, decides whether a request for one may be
 * answered, and gives the type to send with it. The three functions do not call each other and
 * keep no state. The asset found is a pointer into the caller's table, so it lasts only as long as
 * that storage.
 */
#include "platform/assets.hpp"

namespace bramolet::platform {

const EmbeddedAsset *find_embedded_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
    if (path.empty()) path = "/";
    // Matches base + suffix without building the joined string. The size test keeps the two parts
    // from overlapping: "/a" with ".html" matches only a 7-character path.
    auto find = [&](std::string_view base, std::string_view suffix) -> const EmbeddedAsset * {
        for (const auto &asset : assets)
            if (asset.path.size() == base.size() + suffix.size() && asset.path.starts_with(base) &&
                asset.path.ends_with(suffix))
                return &asset;
        return nullptr;
    };
    // Without its final slash, "/docs/" is looked up as "/docs/index.html"; "/" becomes "", which
    // gives "/index.html".
    const std::string_view folder = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
    const EmbeddedAsset *asset = find(path, "");
    if (!asset) asset = find(path, ".html");
    if (!asset) asset = find(folder, "/index.html");
    if (!asset) asset = find("", "/index.html");
    return asset;
}

bool local_asset_request_allowed(std::string_view local_origin, std::string_view fetch_site, std::string_view origin,
                                 std::string_view referrer) {
    if (fetch_site == "cross-site" || fetch_site == "same-site") return false;
    // A page of another origin may still be named by a request that the
    // engine marks otherwise ("null" for an opaque one).
    if (!origin.empty() && origin != local_origin) return false;
    if (!referrer.empty()) {
        if (!referrer.starts_with(local_origin)) return false;
        const std::string_view rest = referrer.substr(local_origin.size());
        if (!rest.empty() && rest.front() != '/') return false; // "https://bramolet.localhost.evil"
    }
    return true;
}

std::string content_type_of(const EmbeddedAsset &asset) {
    std::string type(asset.content_type);
    if (type.starts_with("text/")) type += "; charset=utf-8";
    return type;
}

} // namespace bramolet::platform
