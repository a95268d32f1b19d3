#pragma once
// Who started a navigation or a download, as far as the engine tells, and
// what the shell lets such a page do. A frame of another origin inside a
// site page must neither command the shell (the reserved paths) nor drop
// files on the user without a click.

#include "platform/url.hpp"
#include "platform/window.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace bramolet::platform {

// What the engine said when it asked about a navigation.
struct NavigationAction {
    const void *view = nullptr; // the web view it happened in
    std::string uri;
    bool user_gesture = false;
    std::string referrer; // the starting page's address or origin; empty when the engine sent none
};

// The last few navigation actions of the views, so that what follows them
// (a blocked load, a download) can find who started them.
class RecentActions {
public:
    void note(NavigationAction action);
    // The latest action for this address in this view, or nothing.
    [[nodiscard]] std::optional<NavigationAction> find(const void *view, const std::string &uri) const;
    // The same, forgotten: a blocked load answers its navigation once.
    [[nodiscard]] std::optional<NavigationAction> take(const void *view, const std::string &uri);

private:
    static constexpr std::size_t kept = 32;
    std::deque<NavigationAction> actions_;
};

// true when a page at `url` may show as a top-level document under the
// policy, whatever its path: the policy's schemes and hosts, a blob: only
// when the page that made it would.
[[nodiscard]] bool origin_allowed(const TopLevelPolicy &policy, const Url &url);

// The page that made `url`: the origin inside a blob: address, or the
// referrer text; nothing when neither tells.
[[nodiscard]] std::optional<Url> initiator_of(const Url &url, const std::string &referrer);

// A reserved path on an address of the policy is a command only when a page
// of the policy started the navigation; one started by a page of another
// origin, or by an unknown page, is dropped.
[[nodiscard]] bool command_allowed(const TopLevelPolicy &policy, const Url &url,
                                   const std::optional<NavigationAction> &action);

// A download that a page of another origin starts without a click is
// refused; one whose starting page the engine does not tell is allowed.
[[nodiscard]] bool download_allowed(const TopLevelPolicy &policy, const std::optional<Url> &initiator,
                                    const std::optional<NavigationAction> &action);

} // namespace bramolet::platform
