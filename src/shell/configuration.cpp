/*
 * Gathers what the shell needs to know of this build into one ShellConfig: generated constants,
 * the embedded page and icon tables, and the French texts shown to the user. configuration_shell
 * gets its grants from permissions, which works from its arguments alone and so can be tried with
 * any host and port.
 */
#include "shell/configuration.hpp"

#include "configuration_generee.hpp"
#include "navigation/origine.hpp"
#include "platform/facts.hpp"
#include "version_generee.hpp"

#include <charconv>

namespace bramolet::pages {
extern const platform::EmbeddedAsset table[];
extern const std::size_t nombre;
} // namespace bramolet::pages

namespace bramolet::icones {
extern const platform::EmbeddedAsset table[];
extern const std::size_t nombre;
} // namespace bramolet::icones

namespace bramolet::shell {

std::vector<platform::Grant> permissions(std::string_view hote_site, std::string_view port_site) {
    using platform::Grant;
    using platform::Operation;
    using platform::OriginPattern;
    // Stays unset for an empty port_site, so the pattern below carries no port; "8443" gives the
    // number 8443.
    std::optional<std::uint16_t> port;
    if (!port_site.empty()) {
        std::uint16_t value = 0;
        std::from_chars(port_site.data(), port_site.data() + port_site.size(), value);
        port = value;
    }
    // Both grants name the same window. Its local pages get the shell's default operations, while
    // pages of the site can only drag the window and toggle its maximized state.
    return {
        Grant{label_principale, OriginPattern{OriginPattern::Kind::LocalAssets, {}, {}},
              platform::local_default_operations()},
        Grant{label_principale,
              OriginPattern{OriginPattern::Kind::HttpsHostAndSubdomains, std::string(hote_site), port},
              {Operation::StartDragging, Operation::ToggleMaximize}},
    };
}

platform::ShellConfig configuration_shell() {
    namespace c = configuration;
    platform::ShellConfig config;
    config.product_name = c::nom_produit;
    config.version = c::version;
    config.identifier = c::identifiant;
    // mise_en_place builds the window's first address from this origin, so that page follows the
    // scheme set here.
    config.local_assets = platform::local_asset_origin(navigation::schema_local);
    config.grants = permissions(c::hote_site, c::port_site);
    // The table is declared without a size, so its count must travel with it, from the same
    // namespace.
    config.assets = pages::table;
    config.asset_count = pages::nombre;
    // Both conditions must hold: a build for another host leaves the two certificate fields at
    // their defaults, even when it carries a test certificate.
    if (!c::certificat_de_test.empty() && c::hote_site == "localhost") {
        config.trusted_certificate_pem = c::certificat_de_test;
        config.trusted_certificate_host = "localhost";
    }
    config.developer_tools = c::outils_developpement;
    // The site is in French: its fields are checked in French first.
    config.spelling_languages = {"fr_FR"};
    config.leave_page_question =
        "Voulez-vous quitter cette page ? Les modifications que vous avez faites ne seront peut-être pas "
        "enregistrées.";
    config.leave_page_label = "Quitter la page";
    config.stay_on_page_label = "Rester sur la page";
    config.engine_missing_notice =
        "Bramolet a besoin du moteur Microsoft Edge WebView2, qui n’est pas installé sur cet ordinateur.\n\n"
        "Installez-le depuis l’adresse suivante, puis relancez Bramolet :\n"
        "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
    config.icons = icones::table;
    config.icon_count = icones::nombre;
    return config;
}

} // namespace bramolet::shell
