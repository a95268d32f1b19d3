// The WHATWG URL Standard's basic URL parser, without the state overrides
// (nothing here edits a parsed address), with UTF-8 as the only encoding.
//
// The state machine walks the input byte by byte. Every character that steers
// it is ASCII, and percent-encoding a multi-byte UTF-8 sequence byte by byte
// gives the same text as encoding its code point, so bytes are enough once
// the input is known to be valid UTF-8.

#include "platform/url.hpp"
#include "platform/host.hpp"
#include "platform/url_text.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace url_text;

// ----------------------------------------------------------------- schemes

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    // The lookup is exact, so the scheme must already be in lower case, as the scheme state stores
    // it. The port state drops a written port equal to the number given here, and is_special takes
    // having a number as the mark of a special scheme.
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// "file" is named apart because it has no default port. The answer steers much of the parse:
// whether '\' counts as '/', whether the host state refuses an empty host, and which set encodes
// the query.
bool is_special(std::string_view scheme) {
    return scheme == "file" || default_port(scheme).has_value();
}

// ------------------------------------------------------------------- records

struct Record {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    // Says which of the two path fields counts: when true the path is the text in `opaque` and
    // `segments` stays empty.
    bool opaque_path = false;
    std::string opaque;
    // Already percent-encoded and without slashes. A trailing slash is an empty last segment:
    // "/a/" is {"a", ""} and "/" is {""}.
    std::vector<std::string> segments;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const { return is_special(scheme); }
};

// A relative reference keeps the base's user, password, host and port.
void copy_authority(Record &url, const Record &base) {
    url.username = base.username;
    url.password = base.password;
    url.host = base.host;
    url.port = base.port;
}

// A letter and ':' or, unless `normalised` is set, a letter and '|'. Stored paths are tested with
// `normalised`, since the path state has rewritten a leading "C|" as "C:" by then.
bool windows_drive(std::string_view s, bool normalised) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalised && s[1] == '|'));
}

// A longer text counts only when a delimiter follows the pair: "C|" and "C:/x" match, "C:x" does
// not.
bool starts_with_windows_drive(std::string_view s) {
    if (s.size() < 2 || !windows_drive(s.substr(0, 2), false)) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

void shorten_path(Record &a) {
    if (a.scheme == "file" && a.segments.size() == 1 && windows_drive(a.segments[0], true)) return;
    if (!a.segments.empty()) a.segments.pop_back();
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}

// The longest accepted spelling, "%2e%2e", has six bytes, so the length test spares longer
// segments the lower-case copy.
bool is_double_dot_segment(std::string_view s) {
    if (s.size() < 2 || s.size() > 6) return false;
    std::string lower;
    for (char c : s)
        lower += to_lower(c);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

std::string serialised_path(const Record &a) {
    if (a.opaque_path) return a.opaque;
    std::string out;
    for (const auto &segment : a.segments) {
        out += '/';
        out += segment;
    }
    return out;
}

// The text must parse back to the same record, because parse_url with a base reads the base from
// it.
std::string serialise(const Record &a) {
    std::string out = a.scheme + ":";
    if (a.host) {
        out += "//";
        // A password without a user name still needs the ':' and '@', which gives ":pw@".
        if (!a.username.empty() || !a.password.empty()) {
            out += a.username;
            if (!a.password.empty()) out += ":" + a.password;
            out += '@';
        }
        out += *a.host;
        if (a.port) out += ":" + std::to_string(*a.port);
    }
    if (!a.host && !a.opaque_path && a.segments.size() > 1 && a.segments[0].empty()) out += "/.";
    out += serialised_path(a);
    if (a.query) out += "?" + *a.query;
    if (a.fragment) out += "#" + *a.fragment;
    return out;
}

Url to_url(const Record &a) {
    Url url;
    url.href = serialise(a);
    url.scheme = a.scheme;
    url.username = a.username;
    url.password = a.password;
    url.host = a.host;
    url.port = a.port;
    url.path = serialised_path(a);
    url.query = a.query;
    url.fragment = a.fragment;
    return url;
}

// --------------------------------------------------------------- the parser

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Trims both ends first, then drops tabs and line breaks anywhere inside, so "ht\ntp:" reads as
// "http:". The UTF-8 repair comes last, on the text that the walk will really see, because the
// byte-wise encoding relies on valid sequences.
std::string clean_input(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_c0_or_space(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && is_c0_or_space(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string out;
    out.reserve(end - start);
    for (std::size_t i = start; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
    return replace_invalid_utf8(out);
}

// The state machine's walk, one member function per part of the address.
// Each returns false on a validation failure that ends the parse.
struct Parser {
    // `s` is a view into this string, so the declaration order matters: input, then s, then n are
    // initialised in turn. A copied or moved Parser would keep a view of the old object's text;
    // basic_parse therefore uses it in place.
    std::string input;
    std::string_view s;
    std::ptrdiff_t n = 0;
    // May be null. The states that read it without a test, Relative and RelativeSlash, are entered
    // only after the scheme part has checked it.
    const Record *base = nullptr;

    Record url;
    State state = State::SchemeStart;
    // Bytes of the part being read. A state hands it on empty, with two exceptions: the first
    // scheme letter, and a drive letter found where a file host was expected.
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_seen = false;
    // Signed, because stepping back from the first byte gives -1, which the loop's increment turns
    // into 0 again.
    std::ptrdiff_t p = 0;

    Parser(std::string_view raw_text, const Record *base_record)
        : input(clean_input(raw_text)), s(input), n(static_cast<std::ptrdiff_t>(s.size())), base(base_record) {}

    static bool ends_part(int c) { return c == eof || c == '/' || c == '?' || c == '#'; }
    // The cast keeps bytes from 0x80 up positive, so that none can be mistaken for eof, which is
    // -1.
    int at(std::ptrdiff_t k) const { return (k >= 0 && k < n) ? static_cast<unsigned char>(s[k]) : eof; }
    // What follows position k, without the byte at k; from() includes it. The slash tests look
    // ahead with this one, and the drive letter tests need the current byte as well.
    std::string_view remaining(std::ptrdiff_t k) const {
        return (k + 1 <= n) ? s.substr(static_cast<std::size_t>(k + 1)) : "";
    }
    std::string_view from(std::ptrdiff_t k) const {
        return (k >= 0 && k <= n) ? s.substr(static_cast<std::size_t>(k)) : "";
    }

    bool scheme(int c);
    bool relative(int c);
    bool authority(int c);
    bool file(int c);
    bool path(int c);
    bool query_fragment(int c);

    bool step(int c);
    std::optional<Record> run();
};

// The scheme, or none: where the address starts.
bool Parser::scheme(int c) {
    switch (state) {
    case State::SchemeStart:
        if (is_alpha(c)) {
            buffer += to_lower(static_cast<char>(c));
            state = State::Scheme;
        } else {
            state = State::NoScheme;
            // run() adds one after each step, so this makes the next state see the same character.
            // The other single steps back in the parser work the same way.
            --p;
        }
        break;
    case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer += to_lower(static_cast<char>(c));
        } else if (c == ':') {
            url.scheme = std::move(buffer);
            buffer.clear();
            // Tested before the special schemes, since "file" is one of them too and would
            // otherwise be sent to the states that look for an authority.
            if (url.scheme == "file") {
                state = State::File;
            } else if (url.special() && base && base->scheme == url.scheme) {
                state = State::SpecialRelativeOrAuthority;
            } else if (url.special()) {
                state = State::SpecialAuthoritySlashes;
            } else if (remaining(p).starts_with('/')) {
                state = State::PathOrAuthority;
                // Skips the slash that was only looked at, so the next state judges the character
                // after it.
                ++p;
            } else {
                url.opaque_path = true;
                state = State::OpaquePath;
            }
        } else {
            buffer.clear();
            state = State::NoScheme;
            // No scheme after all: the walk restarts at the first byte. For "a/b" the 'a' was
            // collected, '/' cannot belong to a scheme, and -1 becomes 0 for the NoScheme state.
            p = -1;
        }
        break;
    case State::NoScheme:
        // Without a base, a text with no scheme is not an address. An opaque base such as
        // "mailto:x" has no segments to resolve against, so only a fragment can be added to it.
        if (!base || (base->opaque_path && c != '#')) return false;
        if (base->opaque_path && c == '#') {
            url.scheme = base->scheme;
            url.opaque_path = true;
            url.opaque = base->opaque;
            url.query = base->query;
            url.fragment = "";
            state = State::Fragment;
        } else if (base->scheme != "file") {
            state = State::Relative;
            --p;
        } else {
            state = State::File;
            --p;
        }
        break;
    default:
        break;
    }
    return true;
}

// A reference relative to the base, or the slashes before an authority.
bool Parser::relative(int c) {
    switch (state) {
    case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining(p).starts_with('/')) {
            state = State::SpecialAuthorityIgnoreSlashes;
            ++p;
        } else {
            state = State::Relative;
            --p;
        }
        break;
    case State::PathOrAuthority:
        if (c == '/') {
            state = State::Authority;
        } else {
            state = State::Path;
            --p;
        }
        break;
    case State::Relative:
        // Set before the test below, because special() reads url.scheme.
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
            state = State::RelativeSlash;
        } else {
            copy_authority(url, *base);
            url.segments = base->segments;
            url.query = base->query;
            if (c == '?') {
                url.query = "";
                state = State::Query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            } else if (c != eof) {
                url.query.reset();
                shorten_path(url);
                state = State::Path;
                --p;
            }
        }
        break;
    case State::RelativeSlash:
        if (url.special() && (c == '/' || c == '\\')) {
            state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
            state = State::Authority;
        } else {
            // The segments are left empty here: "/x" keeps the base's authority but replaces its
            // whole path.
            copy_authority(url, *base);
            state = State::Path;
            --p;
        }
        break;
    case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining(p).starts_with('/')) {
            state = State::SpecialAuthorityIgnoreSlashes;
            ++p;
        } else {
            state = State::SpecialAuthorityIgnoreSlashes;
            --p;
        }
        break;
    case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
            state = State::Authority;
            --p;
        }
        break;
    default:
        break;
    }
    return true;
}

// The authority: user information, host, port.
bool Parser::authority(int c) {
    const bool end_of_part = ends_part(c);
    switch (state) {
    case State::Authority:
        if (c == '@') {
            // An earlier '@' turned out to be part of the user information, so it is put back
            // encoded. In "a@b@h" the second '@' finds "b", which becomes "%40b" and gives the
            // user name "a%40b". The encoding below leaves '%' alone, so nothing is encoded twice.
            if (at_sign_seen) buffer = "%40" + buffer;
            at_sign_seen = true;
            for (char byte : buffer) {
                // Only the first ':' separates; later ones are encoded into the password, so
                // "u:p:q@" gives the password "p%3Aq". The flag lasts across '@' signs.
                if (byte == ':' && !password_seen) {
                    password_seen = true;
                    continue;
                }
                append_encoded(password_seen ? url.password : url.username, static_cast<unsigned char>(byte),
                               EncodeSet::Userinfo);
            }
            buffer.clear();
        } else if (end_of_part || (url.special() && c == '\\')) {
            if (at_sign_seen && buffer.empty()) return false;
            // The buffer held host and port, not user information, so the walk goes back to read
            // them again. With "h:80" buffered, p moves back five, and the loop's increment puts
            // it on the 'h'.
            p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
            buffer.clear();
            state = State::Host;
        } else {
            buffer += static_cast<char>(c);
        }
        break;
    case State::Host:
        // Inside brackets a ':' belongs to an IPv6 address; in "[::1]:80" only the last one starts
        // the port.
        if (c == ':' && !inside_brackets) {
            if (buffer.empty()) return false;
            auto host = parse_host(buffer, !url.special());
            if (!host) return false;
            url.host = std::move(*host);
            buffer.clear();
            state = State::Port;
        } else if (end_of_part || (url.special() && c == '\\')) {
            --p;
            // A special scheme needs a host here. For other schemes the empty text goes on to
            // parse_host.
            if (url.special() && buffer.empty()) return false;
            auto host = parse_host(buffer, !url.special());
            if (!host) return false;
            url.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
        } else {
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            buffer += static_cast<char>(c);
        }
        break;
    case State::Port:
        if (is_digit(c)) {
            buffer += static_cast<char>(c);
        } else if (end_of_part || (url.special() && c == '\\')) {
            if (!buffer.empty()) {
                std::uint64_t port = 0;
                for (char digit : buffer) {
                    port = port * 10 + static_cast<std::uint64_t>(digit - '0');
                    // Checked at each digit, so a long run of digits fails before the number can
                    // overflow. Leading zeros do no harm: "0080" is 80.
                    if (port > 65535) return false;
                }
                if (default_port(url.scheme) == port)
                    url.port.reset();
                else
                    url.port = static_cast<std::uint16_t>(port);
                buffer.clear();
            }
            state = State::PathStart;
            --p;
        } else {
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

// The file scheme's own states.
bool Parser::file(int c) {
    switch (state) {
    case State::File:
        url.scheme = "file";
        // Empty rather than absent, so that "//" is always written for a file address.
        url.host = "";
        if (c == '/' || c == '\\') {
            state = State::FileSlash;
        } else if (base && base->scheme == "file") {
            url.host = base->host;
            url.segments = base->segments;
            url.query = base->query;
            if (c == '?') {
                url.query = "";
                state = State::Query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            } else if (c != eof) {
                url.query.reset();
                if (!starts_with_windows_drive(from(p)))
                    shorten_path(url);
                else
                    url.segments.clear();
                state = State::Path;
                --p;
            }
        } else {
            state = State::Path;
            --p;
        }
        break;
    case State::FileSlash:
        if (c == '/' || c == '\\') {
            state = State::FileHost;
        } else {
            if (base && base->scheme == "file") {
                url.host = base->host;
                if (!starts_with_windows_drive(from(p)) && !base->segments.empty() &&
                    windows_drive(base->segments[0], true))
                    url.segments.push_back(base->segments[0]);
            }
            state = State::Path;
            --p;
        }
        break;
    case State::FileHost:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
            --p;
            if (windows_drive(buffer, false)) {
                // Kept in the buffer: the path state takes it as its first segment.
                state = State::Path;
            } else if (buffer.empty()) {
                url.host = "";
                state = State::PathStart;
            } else {
                auto host = parse_host(buffer, !url.special());
                if (!host) return false;
                if (*host == "localhost") host->clear();
                url.host = std::move(*host);
                buffer.clear();
                state = State::PathStart;
            }
        } else {
            buffer += static_cast<char>(c);
        }
        break;
    default:
        break;
    }
    return true;
}

// The path, hierarchical or opaque.
bool Parser::path(int c) {
    const bool end_of_part = ends_part(c);
    switch (state) {
    case State::PathStart:
        if (url.special()) {
            state = State::Path;
            if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
            url.query = "";
            state = State::Query;
        } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
        } else if (c != eof) {
            state = State::Path;
            if (c != '/') --p;
        }
        break;
    case State::Path:
        if (end_of_part || (url.special() && c == '\\')) {
            const bool barre = c == '/' || (url.special() && c == '\\');
            if (is_double_dot_segment(buffer)) {
                shorten_path(url);
                // Dots that end the path leave an empty segment, which keeps the final slash:
                // "/a/b/.." gives {"a", ""}, or "/a/". When a slash follows, the next segment
                // supplies it.
                if (!barre) url.segments.emplace_back();
            } else if (is_single_dot_segment(buffer) && !barre) {
                url.segments.emplace_back();
            } else if (!is_single_dot_segment(buffer)) {
                // Only the first segment of a file path can be a drive; "C|" is stored as "C:" so
                // that shorten_path and FileSlash recognise it.
                if (url.scheme == "file" && url.segments.empty() && windows_drive(buffer, false)) buffer[1] = ':';
                url.segments.push_back(buffer);
            }
            buffer.clear();
            if (c == '?') {
                url.query = "";
                state = State::Query;
            }
            if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            }
        } else {
            // '%' is never encoded, so a written "%2e" reaches the dot tests as it stands.
            append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;
    case State::OpaquePath:
        if (c == '?') {
            url.query = "";
            state = State::Query;
        } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
        } else if (c == ' ') {
            // A space just before the query or the fragment would be lost
            // when those are removed, so it is kept encoded.
            int next = at(p + 1);
            url.opaque += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != eof) {
            append_encoded(url.opaque, static_cast<unsigned char>(c), EncodeSet::C0);
        }
        break;
    default:
        break;
    }
    return true;
}

// The query and the fragment.
bool Parser::query_fragment(int c) {
    switch (state) {
    case State::Query:
        // The query is encoded in one go at its end. A further '?' is plain data, since only '#'
        // or the end closes this part.
        if (c == '#' || c == eof) {
            *url.query += percent_encode(buffer, url.special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
            buffer.clear();
            if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            }
        } else {
            buffer += static_cast<char>(c);
        }
        break;
    case State::Fragment:
        if (c != eof) append_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        break;
    default:
        break;
    }
    return true;
}

// One code point, in the part of the address that the state is in.
bool Parser::step(int c) {
    switch (state) {
    case State::SchemeStart:
    case State::Scheme:
    case State::NoScheme:
        return scheme(c);
    case State::SpecialRelativeOrAuthority:
    case State::PathOrAuthority:
    case State::Relative:
    case State::RelativeSlash:
    case State::SpecialAuthoritySlashes:
    case State::SpecialAuthorityIgnoreSlashes:
        return relative(c);
    case State::Authority:
    case State::Host:
    case State::Port:
        return authority(c);
    case State::File:
    case State::FileSlash:
    case State::FileHost:
        return file(c);
    case State::PathStart:
    case State::Path:
    case State::OpaquePath:
        return path(c);
    case State::Query:
    case State::Fragment:
        return query_fragment(c);
    }
    // Every state returns above; this only satisfies the function's result type.
    return false;
}

// The end of the input is a step of its own, at p == n, where the open part is completed. The
// result is the record, or nothing as soon as a step fails.
std::optional<Record> Parser::run() {
    for (p = 0;; ++p) {
        if (!step(at(p))) return std::nullopt;
        // A state that stepped back at the end runs once more on the end.
        if (p >= n) break;
    }
    return url;
}

// `base` is only read during the call, and the record returned shares nothing with it.
std::optional<Record> basic_parse(std::string_view raw_text, const Record *base) {
    return Parser(raw_text, base).run();
}

} // namespace

std::optional<Url> parse_url(std::string_view text) {
    auto address = basic_parse(text, nullptr);
    if (!address) return std::nullopt;
    return to_url(*address);
}

// Only base.href is read, not the other fields. If it does not parse, the text is treated as
// having no base and must be absolute itself.
std::optional<Url> parse_url(std::string_view text, const Url &base) {
    // The base is read back from its own serialisation: that keeps the path
    // segments and the opaque/hierarchical distinction exactly as parsed.
    auto parsed_base = basic_parse(base.href, nullptr);
    auto address = basic_parse(text, parsed_base ? &*parsed_base : nullptr);
    if (!address) return std::nullopt;
    return to_url(*address);
}

std::string origin_of(const Url &url) {
    if (url.scheme == "blob") {
        auto inner = parse_url(url.path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin_of(*inner);
        return "null";
    }
    if (url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss" ||
        url.scheme == "ftp") {
        std::string out = url.scheme + "://" + url.host.value_or("");
        if (url.port) out += ":" + std::to_string(*url.port);
        return out;
    }
    return "null";
}

} // namespace bramolet::platform
