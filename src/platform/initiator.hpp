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
#include <string_view>

namespace bramolet::platform {

// What the engine said when it asked about a navigation.
struct NavigationAction {
    const void *view = nullptr; // the web view it happened in
    std::string uri;
    bool user_gesture = false;
    std::string referrer;       // the starting page's address or origin; empty when the engine sent none
    bool followed_link = false; // a link followed or a form sent, even by a script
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

// What shows as a top-level document without asking the navigation hook:
// an address of the policy, off its reserved paths (which are stopped on
// any address, so that the hook judges them).
[[nodiscard]] bool shown_without_asking(const TopLevelPolicy &policy, const Url &url);

// A reserved path on an address of the policy is a command only when a page
// of the policy started the navigation; one started by a page of another
// origin, or by an unknown page, is dropped.
[[nodiscard]] bool command_allowed(const TopLevelPolicy &policy, const Url &url,
                                   const std::optional<NavigationAction> &action);

// A top-level document of the policy arrives: it is shown only when a page of
// the site or the shell's own asked for it. `fetch_site` is what the engine
// put in the request's Sec-Fetch-Site: "same-origin" and "same-site" (a page
// of the site's own domain), "none" (the shell itself, the user's reload or
// history) let it through; "cross-site" only when the navigation's own
// starting page is one of the policy's (the shell's start page handing over
// to the site), never for a frame of another origin, named or not. Without
// the header (the shell's own scheme, blob: and data: addresses), the
// content rules have judged it already.
[[nodiscard]] bool top_level_document_allowed(const TopLevelPolicy &policy, std::string_view fetch_site,
                                              const std::optional<NavigationAction> &action);

// A blank top document may only be the first one a view shows: a page that
// goes to one later (a frame of another origin after a click, a followed
// link) would throw the site's page and its unsaved work away.
[[nodiscard]] bool blank_page_allowed(bool view_shows_a_document, const NavigationAction &action);

// A pop-up of the program's own is opened only for a page of the policy;
// `referrer` is what the engine sent with the request for it.
[[nodiscard]] bool popup_allowed(const TopLevelPolicy &policy, const std::string &referrer);

// A download that a page of the policy starts is saved. One started by a
// page of another origin, or by a page the engine does not name (a data:
// address, a request sent without referrer), is saved only when the user
// clicked for it.
[[nodiscard]] bool download_allowed(const TopLevelPolicy &policy, const std::optional<Url> &initiator,
                                    const std::optional<NavigationAction> &action);

// Only a download that a click in a page of the policy started may open by
// itself once saved.
[[nodiscard]] bool download_clicked_in_site_page(const TopLevelPolicy &policy, const std::optional<Url> &initiator,
                                                 const std::optional<NavigationAction> &action);

} // namespace bramolet::platform
