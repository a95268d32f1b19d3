#pragma once

#include <expected>
#include <span>
#include <string>

namespace demo {

// What the command line asks for.
struct Options {
    int port = 8443;
    int port_http = 8080; // 0: no plain-http listener
    std::string certificat;
    std::string cle;
    std::string adresse = "127.0.0.1";
    std::string pages; // folder of the page files
    // A release's output folder, served as the site serves it
    // ("telechargements/…"); empty: the build's own update area.
    std::string publication;
};

// Reads "--name value" pairs; the text of the error names the faulty argument.
std::expected<Options, std::string> lire_options(std::span<char *const> arguments);

} // namespace demo
