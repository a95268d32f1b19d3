/*
 * Judges navigations, pop-ups and downloads by who started them. RecentActions keeps what the
 * engine reported, so that a later event can be matched to its navigation by view and address. The
 * policy checks come down to origin_allowed, applied to the target address or to the starting page
 * that initiator_of or page_of reads from the blob: address or the referrer. A starting page that
 * is missing or cannot be parsed counts as foreign.
 */
#include "platform/initiator.hpp"

#include <algorithm>

namespace bramolet::platform {

void RecentActions::note(NavigationAction action) {
    actions_.push_back(std::move(action));
    // One in, at most one out: the 33rd action pushes out the oldest, which can then no longer be
    // found.
    if (actions_.size() > kept) actions_.pop_front();
}

std::optional<NavigationAction> RecentActions::find(const void *view, const std::string &uri) const {
    const auto found =
        std::find_if(actions_.rbegin(), actions_.rend(), [&](auto &a) { return a.view == view && a.uri == uri; });
    // The search runs from the newest end, so a repeated address gives its latest action.
    if (found == actions_.rend()) return std::nullopt;
    return *found;
}

std::optional<NavigationAction> RecentActions::take(const void *view, const std::string &uri) {
    const auto found =
        std::find_if(actions_.rbegin(), actions_.rend(), [&](auto &a) { return a.view == view && a.uri == uri; });
    if (found == actions_.rend()) return std::nullopt;
    NavigationAction action = std::move(*found);
    // erase needs a forward iterator, and base() of a reverse one points one element further on;
    // stepping first makes it land on the match itself.
    actions_.erase(std::next(found).base());
    return action;
}

namespace {

bool listed(const std::vector<std::string> &list, const std::string &value) {
    return std::ranges::find(list, value) != list.end();
}

} // namespace

bool origin_allowed(const TopLevelPolicy &policy, const Url &url) {
    if (listed(policy.schemes, url.scheme)) return true;
    if (url.scheme == "blob") {
        // A blob: page belongs to the page that made it.
        auto inner = parse_url(url.path);
        // With a blob: inside a blob: refused, the recursion goes one level deep at most.
        return inner && inner->scheme != "about" && inner->scheme != "blob" && inner->scheme != "data" &&
               origin_allowed(policy, *inner);
    }
    // Addresses without a host are compared whole, as "about:blank" is from scheme "about" and
    // path "blank".
    if (listed(policy.addresses, url.scheme + ":" + url.path) && url.username.empty() && !url.host) return true;
    if (!url.host) return false;
    if (listed(policy.hosts_any_scheme, *url.host)) return true;
    if (url.scheme != "https") return false;
    return std::ranges::any_of(policy.https_site_hosts, [&](const std::string &host) {
        const std::string &h = *url.host;
        // The dot keeps lookalikes out: for "example.org", "a.example.org" has one at index 13 -
        // 11 - 1 = 1 and passes, while "badexample.org" has a "d" at index 2 and fails.
        return h == host || (h.size() > host.size() + 1 && h.ends_with(host) && h[h.size() - host.size() - 1] == '.');
    });
}

namespace {

// The page a referrer names, when the engine sent one.
std::optional<Url> page_of(const std::string &referrer) {
    if (referrer.empty()) return std::nullopt;
    return parse_url(referrer);
}

bool of_the_policy(const TopLevelPolicy &policy, const std::optional<Url> &page) {
    return page && origin_allowed(policy, *page);
}

} // namespace

std::optional<Url> initiator_of(const Url &url, const std::string &referrer) {
    // A blob: address carries its maker, so the referrer is not consulted, even when the inner
    // address does not parse.
    if (url.scheme == "blob") return parse_url(url.path);
    return page_of(referrer);
}

bool shown_without_asking(const TopLevelPolicy &policy, const Url &url) {
    return origin_allowed(policy, url) && !listed(policy.reserved_paths, url.path);
}

bool command_allowed(const TopLevelPolicy &policy, const Url &url, const std::optional<NavigationAction> &action) {
    // On an address the policy does not show, a reserved path is no command.
    if (!listed(policy.reserved_paths, url.path) || !origin_allowed(policy, url)) return true;
    // Without a recorded action the command is refused.
    return action && of_the_policy(policy, initiator_of(url, action->referrer));
}

bool top_level_document_allowed(const TopLevelPolicy &policy, std::string_view fetch_site,
                                const std::optional<NavigationAction> &action) {
    // Any other value, even an unknown one, is treated like "cross-site" and needs a starting page
    // of the policy.
    if (fetch_site.empty() || fetch_site == "same-origin" || fetch_site == "same-site" || fetch_site == "none")
        return true;
    return action && of_the_policy(policy, page_of(action->referrer));
}

bool blank_page_allowed(bool view_shows_a_document, const NavigationAction &action) {
    return !view_shows_a_document || (!action.user_gesture && !action.followed_link);
}

bool popup_allowed(const TopLevelPolicy &policy, const std::string &referrer) {
    return of_the_policy(policy, page_of(referrer));
}

namespace {

bool clicked(const std::optional<NavigationAction> &action) {
    return action && action->user_gesture;
}

} // namespace

bool download_allowed(const TopLevelPolicy &policy, const std::optional<Url> &initiator,
                      const std::optional<NavigationAction> &action) {
    return of_the_policy(policy, initiator) || clicked(action);
}

bool download_clicked_in_site_page(const TopLevelPolicy &policy, const std::optional<Url> &initiator,
                                   const std::optional<NavigationAction> &action) {
    // Both conditions are needed here, where download_allowed is content with either.
    return of_the_policy(policy, initiator) && clicked(action);
}

} // namespace bramolet::platform
