#pragma once
// When the site's page cannot be shown: the site stopped answering, or the
// process that ran the page died. The window then shows the start page,
// which says why in French, tries again by itself and returns to where the
// user was, rather than the engine's bare error page or a frozen picture.

#include "platform/window.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace bramolet::shell {

// The start page asked to return to `retour` once the site answers (the
// site's root when absent or not the site's), or first to say that the page
// stopped (`panne`): there it waits for the user's "Réessayer".
[[nodiscard]] std::string adresse_attente(const std::optional<platform::Url> &retour, bool panne);

// A top-level load failed before its page showed. An address of the site
// gives the start page, which waits for the site and then opens that
// address; true when it did. Another address keeps the engine's page.
[[nodiscard]] bool sur_echec_chargement(platform::WebView &vue, const platform::Url &adresse);

// A crash reloads the page by itself once; another within this time shows
// the start page's notice instead of reloading again and again.
inline constexpr std::uint64_t delai_entre_rechargements_ms = 60'000;

// When the page last came back by itself after a crash (ms on the monotonic
// clock, 0 for never). A state of the application (registered by gerer_etats).
struct DernierRechargement {
    std::atomic<std::uint64_t> ms{0};
};

// The page's process died while it showed `montree`: its address again, or
// the start page's notice when the last such reload is recent.
void sur_arret_page(platform::WebView &vue, const std::optional<platform::Url> &montree,
                    std::atomic<std::uint64_t> &dernier_rechargement, std::uint64_t maintenant);

// Milliseconds on the monotonic clock, never 0.
[[nodiscard]] std::uint64_t instant_ms();

} // namespace bramolet::shell
