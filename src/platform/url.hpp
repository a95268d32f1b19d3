#pragma once
// An address parsed the way browsers parse it (WHATWG URL Standard), reduced
// to what the shell and the program read: scheme, host, port, path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::platform {

struct Url {
    std::string href;     // the serialised address
    std::string scheme;   // lower case, without the ':'
    std::string username; // percent-encoded, as serialised
    std::string password;
    std::optional<std::string> host;     // absent for opaque addresses ("mailto:", "data:");
                                         // lower-case ASCII (IDNA) for special schemes;
                                         // IPv6 with its brackets
    std::optional<std::uint16_t> port;   // absent when default or not given
    std::string path;                    // "/a/b" for hierarchical addresses, the opaque text otherwise
    std::optional<std::string> query;    // without '?'
    std::optional<std::string> fragment; // without '#'
};

// nullopt when the text is not a valid absolute address.
[[nodiscard]] std::optional<Url> parse_url(std::string_view text);
// Relative references resolved against `base`.
[[nodiscard]] std::optional<Url> parse_url(std::string_view text, const Url &base);

// "https://host:port" style origin text, or "null" for opaque origins.
[[nodiscard]] std::string origin_of(const Url &url);

} // namespace bramolet::platform
