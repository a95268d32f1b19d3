/*
 * Decides whether a page may have an operation run, and translates operations to and from the
 * names used in request texts. A name is first turned into an Operation; the decision then needs
 * one grant that fits the window label, the page's origin and the operation together. Some
 * operations are refused before the grants are even read. Nothing here keeps state, so an answer
 * depends on the arguments alone.
 */
#include "platform/bridge.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace bramolet::platform {
namespace {

// The size must follow the number of rows: one row too many does not compile, but a missing one
// leaves a default pair of AppName and "", and operation_named("") would then answer AppName.
constexpr std::array<std::pair<Operation, std::string_view>, 19> names{{
    {Operation::AppName, "app_name"},
    {Operation::AppVersion, "app_version"},
    {Operation::AppIdentifier, "app_identifier"},
    {Operation::WindowTitle, "window_title"},
    {Operation::WindowInnerSize, "window_inner_size"},
    {Operation::WindowOuterSize, "window_outer_size"},
    {Operation::WindowPosition, "window_position"},
    {Operation::WindowScaleFactor, "window_scale_factor"},
    {Operation::WindowTheme, "window_theme"},
    {Operation::WindowIsMaximized, "window_is_maximized"},
    {Operation::WindowIsFullscreen, "window_is_fullscreen"},
    {Operation::WindowIsVisible, "window_is_visible"},
    {Operation::WindowIsDecorated, "window_is_decorated"},
    {Operation::StartDragging, "start_dragging"},
    {Operation::ToggleMaximize, "toggle_maximize"},
    {Operation::OpenUrl, "open_url"},
    {Operation::ShowDialog, "show_dialog"},
    {Operation::CheckUpdate, "check_update"},
    {Operation::SaveWindowState, "save_window_state"},
}};

bool origin_matches(const OriginPattern &pattern, const LocalAssetOrigin &local, const Url &page) {
    switch (pattern.kind) {
    case OriginPattern::Kind::LocalAssets:
        return page.scheme == local.scheme && page.host.value_or("") == local.host;
    case OriginPattern::Kind::HttpsHostAndSubdomains: {
        // The ports are compared as optionals, so a pattern without a port matches only a page
        // address whose port is absent too.
        if (page.scheme != "https" || !page.host || page.port != pattern.port) return false;
        const std::string &host = *page.host;
        if (host == pattern.host) return true;
        // The character before the suffix must be a dot. For the pattern "example.org" (11
        // characters), "a.example.org" has its dot at index 13 - 11 - 1 = 1 and matches, while
        // "myexample.org" has "y" there and does not.
        return host.size() > pattern.host.size() + 1 && host.ends_with(pattern.host) &&
               host[host.size() - pattern.host.size() - 1] == '.';
    }
    }
    return false;
}

} // namespace

std::optional<Operation> operation_named(std::string_view name) {
    for (const auto &[op, n] : names)
        if (n == name) return op;
    return std::nullopt;
}

std::string_view name_of(Operation op) {
    for (const auto &[o, n] : names)
        if (o == op) return n;
    return "";
}

std::vector<Operation> local_default_operations() {
    return {Operation::AppName,           Operation::AppVersion,         Operation::AppIdentifier,
            Operation::WindowTitle,       Operation::WindowInnerSize,    Operation::WindowOuterSize,
            Operation::WindowPosition,    Operation::WindowScaleFactor,  Operation::WindowTheme,
            Operation::WindowIsMaximized, Operation::WindowIsFullscreen, Operation::WindowIsVisible,
            Operation::WindowIsDecorated, Operation::StartDragging,      Operation::ToggleMaximize};
}

bool bridge_allows(const std::vector<Grant> &grants, const LocalAssetOrigin &local, const BridgeRequest &request) {
    // The components that act for the shell itself are out of every page's reach.
    switch (request.operation) {
    // Refused ahead of the grants, so a grant that lists one of these by mistake still gives a
    // page nothing.
    case Operation::OpenUrl:
    case Operation::ShowDialog:
    case Operation::CheckUpdate:
    case Operation::SaveWindowState:
        return false;
    default:
        break;
    }
    if (!request.top_frame || request.window_label.empty()) return false;
    // All three conditions must hold within the same grant: a label from one and an origin from
    // another do not add up. An empty list refuses everything.
    return std::ranges::any_of(grants, [&](const Grant &g) {
        return g.window_label == request.window_label && origin_matches(g.origin, local, request.page) &&
               std::ranges::find(g.operations, request.operation) != g.operations.end();
    });
}

} // namespace bramolet::platform
