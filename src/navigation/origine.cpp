#include "navigation/origine.hpp"

#include "platform/facts.hpp"

namespace bramolet::navigation {

namespace {

// A blob: page belongs to the page that made it, whose address the blob:
// address carries: it may show only where that page could (a frame of
// another origin must not replace the window with a page of its own).
bool blob_autorise(const platform::Url &adresse, const Politique &politique) noexcept {
    const auto createur = platform::parse_url(adresse.path);
    if (!createur) return false;
    const std::string_view schema = createur->scheme;
    if (schema == "about" || schema == "blob" || schema == "data") return false;
    return adresse_autorisee(*createur, politique);
}

} // namespace

bool adresse_autorisee(const platform::Url &adresse, const Politique &politique) noexcept {
    const std::string_view schema = adresse.scheme;
    if (schema == politique.schema_local) return true;
    if (!politique.hote_local.empty() && adresse.host && *adresse.host == politique.hote_local) return true;
    if (schema == "about") return adresse.path == "blank";
    if (schema == "data") return true;
    if (schema == "blob") return blob_autorise(adresse, politique);
    if (schema != "https" || !adresse.host) return false;
    const std::string_view hote = *adresse.host;
    return hote == politique.hote_site ||
           (hote.size() > politique.hote_site.size() && hote.ends_with(politique.suffixe_site));
}

const Politique &politique_programme() {
    static const platform::LocalAssetOrigin locale = platform::local_asset_origin(schema_local);
    static const Politique politique{schema_local, locale.scheme == schema_local ? std::string_view{} : locale.host,
                                     hote_site, suffixe_site};
    return politique;
}

bool adresse_autorisee(const platform::Url &adresse) noexcept {
    return adresse_autorisee(adresse, politique_programme());
}

void ouvrir_externe(const platform::Url &adresse, platform::Opener &ouvreur) {
    const std::string_view schema = adresse.scheme;
    if (schema == "http" || schema == "https" || schema == "mailto") ouvreur.open(adresse.href);
}

} // namespace bramolet::navigation
