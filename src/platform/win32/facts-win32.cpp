// What the Windows backend tells the program about itself.

#include "platform/facts.hpp"

namespace bramolet::platform {

std::string_view platform_name() {
    return "windows";
}

LocalAssetOrigin local_asset_origin(std::string_view name) {
    // The Windows web view has no private scheme of ours: an https host of
    // loopback's own domain, which no real site can hold.
    return {"https", std::string(name) + ".localhost"};
}

} // namespace bramolet::platform
