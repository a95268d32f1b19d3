/*
 * Turns the command line's pairs of name and value into Options, starting from the defaults that
 * the type declares. The first faulty argument ends the reading with an error text. Checks that
 * involve more than one option wait until the whole line is read, so the options may come in any
 * order.
 */
#include "options.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace demo {
namespace {

std::optional<int> lire_port(std::string_view texte) {
    int port = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), port);
    // from_chars stops at the first character it cannot use: "80a" yields 80 without an error, and
    // only comparing fin with the end refuses it.
    if (erreur != std::errc{} || fin != texte.data() + texte.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

std::expected<Options, std::string> lire_options(std::span<char *const> arguments) {
    Options options;
    options.pages = BRAMOLET_DEMO_PAGES;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string_view nom = arguments[i];
        if (i + 1 >= arguments.size()) {
            return std::unexpected("valeur manquante après " + std::string(nom));
        }
        const std::string_view valeur = arguments[i + 1];
        if (nom == "--port" || nom == "--http-port") {
            const auto port = lire_port(valeur);
            if (!port || (nom == "--port" && *port == 0)) {
                return std::unexpected("port invalide : " + std::string(valeur));
            }
            (nom == "--port" ? options.port : options.port_http) = *port;
        } else if (nom == "--cert") {
            options.certificat = valeur;
        } else if (nom == "--key") {
            options.cle = valeur;
        } else if (nom == "--bind") {
            options.adresse = valeur;
        } else if (nom == "--pages") {
            options.pages = valeur;
        } else if (nom == "--publication") {
            options.publication = valeur;
        } else {
            return std::unexpected("option inconnue : " + std::string(nom));
        }
    }
    if (options.certificat.empty() || options.cle.empty()) {
        return std::unexpected("--cert et --key sont obligatoires");
    }
    // A disabled http listener (0) never trips this, since --port cannot be 0. "--port 8080" alone
    // does, because port_http already defaults to 8080.
    if (options.port_http == options.port) {
        return std::unexpected("--http-port doit différer de --port");
    }
    return options;
}

} // namespace demo
