/*
 * Stateless helpers that judge text byte by byte, so a multi-byte UTF-8 character is never treated
 * as one unit. Encoding runs from percent_encode through append_encoded to needs_encoding, where
 * the chosen EncodeSet decides for each byte. Decoding takes no set and reverses every complete
 * escape it meets.
 */
#pragma once
// Character classes and percent-encoding as the URL Standard defines them,
// shared by the address parser and the host parser, and the locale-free ASCII
// helpers the platform layer needs elsewhere (the GL renderer's name).

#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform::url_text {

// Lies outside the byte range, so it can share an int with real characters; is_alpha, is_digit and
// is_hex all answer false for it.
inline constexpr int eof = -1; // the standard's EOF code point

// ---------------------------------------------------------------- characters

inline bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
inline bool is_hex(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Meaningful only once is_hex has accepted `c`: 'b' gives 11, but 'g' is not rejected and gives
// 48.
inline int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

inline bool is_c0_or_space(unsigned char c) {
    return c <= 0x20;
}

inline bool forbidden_in_host(unsigned char c) {
    using namespace std::string_view_literals;
    // The list starts with a zero byte, so it needs the sv literal: read as a plain C string it
    // would end there and match nothing.
    return "\0\t\n\r #/:<>?@[\\]^|"sv.find(static_cast<char>(c)) != std::string_view::npos;
}

inline bool forbidden_in_domain(unsigned char c) {
    return forbidden_in_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ------------------------------------------------------- percent-encode sets

enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

inline bool needs_encoding(unsigned char c, EncodeSet set) {
    // Covers controls, 0x7F and all non-ASCII bytes for every set. Space (0x20) passes this test,
    // so each list below names it, and C0 leaves it as it is.
    if (c < 0x20 || c > 0x7E) return true;
    auto in = [c](std::string_view list) { return list.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
    case EncodeSet::C0:
        return false;
    case EncodeSet::Fragment:
        return in(" \"<>`");
    case EncodeSet::Query:
        return in(" \"#<>");
    case EncodeSet::SpecialQuery:
        return in(" \"#<>'");
    case EncodeSet::Path:
        return in(" \"#<>?^`{}");
    case EncodeSet::Userinfo:
        return in(" \"#<>?^`{}/:;=@[\\]|");
    // The only set holding '%': "50%" becomes "50%25" here, while the others leave escapes already
    // in the text untouched.
    case EncodeSet::Component: // a value inside a query: "&", "+" and "%" too
        return in(" \"#<>?^`{}/:;=@[\\]|$%&+,");
    }
    return true;
}

inline void append_encoded(std::string &out, unsigned char c, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (!needs_encoding(c, set)) {
        out += static_cast<char>(c);
        return;
    }
    // High half first, in upper case: byte 0xC3 gives "%C3".
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

inline std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        append_encoded(out, static_cast<unsigned char>(c), set);
    return out;
}

inline std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape stays as text, so "100%" is unchanged. Decoded output is
        // not read again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The parts are views into `s`, whose storage must outlive them. Empty parts are kept: "" gives
// one, and "a/" split at '/' gives "a" and "".
inline std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = s.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

} // namespace bramolet::platform::url_text
