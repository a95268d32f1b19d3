#pragma once
// The page bridge's grants: which operation a page may ask of the shell,
// by window label and by the origin of the requesting page.

#include "platform/url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

enum class Operation {
    AppName,
    AppVersion,
    AppIdentifier,
    WindowTitle,
    WindowInnerSize,
    WindowOuterSize,
    WindowPosition,
    WindowScaleFactor,
    WindowTheme,
    WindowIsMaximized,
    WindowIsFullscreen,
    WindowIsVisible,
    WindowIsDecorated,
    StartDragging,
    ToggleMaximize,
    // Never granted to any page: the shell uses these components itself.
    OpenUrl,
    ShowDialog,
    CheckUpdate,
    SaveWindowState,
};

[[nodiscard]] std::optional<Operation> operation_named(std::string_view name);
[[nodiscard]] std::string_view name_of(Operation op);

// The shell's default set for its own pages.
[[nodiscard]] std::vector<Operation> local_default_operations();

struct OriginPattern {
    enum class Kind { LocalAssets, HttpsHostAndSubdomains };
    Kind kind = Kind::LocalAssets;
    std::string host;                  // HttpsHostAndSubdomains: the lower-case host
    std::optional<std::uint16_t> port; // HttpsHostAndSubdomains: absent = default port
};

struct Grant {
    std::string window_label;
    OriginPattern origin;
    std::vector<Operation> operations;
};

// Where the shell serves its own pages.
struct LocalAssetOrigin {
    std::string scheme; // "bramolet", or "https" where the engine has no private schemes
    std::string host;   // "localhost", or "bramolet.localhost"
};

struct BridgeRequest {
    Operation operation;
    std::string window_label; // label of the window whose page asked
    Url page;                 // the requesting document's address
    bool top_frame = false;   // only top documents may ask anything
};

[[nodiscard]] bool bridge_allows(const std::vector<Grant> &grants, const LocalAssetOrigin &local,
                                 const BridgeRequest &request);

} // namespace bramolet::platform
