#pragma once
// Which addresses may be shown inside the program's window, and how a foreign
// address goes to the desktop's default handler.

#include "configuration_generee.hpp"
#include "platform/opener.hpp"
#include "platform/url.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace bramolet::navigation {

// The shell serves its own pages under this private scheme (bramolet://localhost/...).
inline constexpr std::string_view schema_local = "bramolet";

inline constexpr std::string_view origine_site = configuration::origine_site;
inline constexpr std::string_view hote_site = configuration::hote_site;

namespace detail {
inline constexpr auto suffixe_site_octets = [] {
    std::array<char, hote_site.size() + 1> octets{};
    octets[0] = '.';
    for (std::size_t i = 0; i < hote_site.size(); ++i)
        octets[i + 1] = hote_site[i];
    return octets;
}();
} // namespace detail

// A host that ends with this is a subdomain of the site.
inline constexpr std::string_view suffixe_site{detail::suffixe_site_octets.data(), detail::suffixe_site_octets.size()};

// The values the predicate compares with; kept apart so that other sites can be tried.
struct Politique {
    std::string_view schema_local;
    std::string_view hote_local; // empty: no host is local on every scheme
    std::string_view hote_site;
    std::string_view suffixe_site; // "." followed by hote_site
};

// The program's own values. Where the backend serves the shell's pages as
// https addresses under a reserved host name instead of the private scheme,
// that host counts as local whatever the scheme; elsewhere no host does (a
// host such as "localhost" must not be trusted on every scheme).
[[nodiscard]] const Politique &politique_programme();

// true when the address may load inside the web view: the shell's pages, the
// site and its subdomains over https, about:blank, data:, and a blob: made
// by a page that may load. Pure; only a blob: address is parsed again.
[[nodiscard]] bool adresse_autorisee(const platform::Url &adresse, const Politique &politique) noexcept;
[[nodiscard]] bool adresse_autorisee(const platform::Url &adresse) noexcept;

// Hands an http, https or mailto address to the desktop's default handler;
// drops every other scheme. Reports nothing.
void ouvrir_externe(const platform::Url &adresse, platform::Opener &ouvreur);

} // namespace bramolet::navigation
