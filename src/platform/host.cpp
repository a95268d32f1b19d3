// Hosts as the URL Standard parses them: IPv6 in brackets, opaque hosts of
// non-special schemes, and domains (percent-decoded, made ASCII through IDNA,
// checked for forbidden code points) that may turn out to be IPv4 addresses.

#include "platform/host.hpp"
#include "platform/idna.hpp"
#include "platform/url_text.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace url_text;

// ---------------------------------------------------------------------- IPv4

// Values beyond 2^32 only need to stay beyond it.
constexpr std::uint64_t ceiling = std::uint64_t{1} << 40;

// Reads one dotted part as decimal, as hexadecimal after "0x", or as octal after a leading "0":
// "0x10" gives 16, "010" gives 8, "08" gives nullopt. A bare "0x" gives 0, since no digit is left
// to reject.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        base = 8;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = 0;
        if (base == 16 && is_hex(c))
            digit = hex_value(c);
        else if (base == 10 && is_digit(c))
            digit = c - '0';
        else if (base == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return std::nullopt;
        // Clamping at each digit keeps a long run of digits from wrapping round to a small number
        // that would pass the range checks in `parse_ipv4`.
        value = std::min(value * base + digit, ceiling);
    }
    return value;
}

// Decides whether `parse_host` must treat a domain as IPv4. One trailing dot is ignored, so
// "1.2.3.4." counts; an empty host does not.
bool ends_in_a_number(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // All-decimal text counts even where `ipv4_number` refuses it: "a.09" ends in a number, so it
    // goes to `parse_ipv4` and fails there instead of passing as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last part has 5 - n bytes to fill, n being the number of parts: below 2^32 when alone,
    // below 2^24 with two parts, below 256 with four.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    // Part i lands in byte i from the top. With "127.1", 127 << 24 is added to 1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0) out += '.';
    }
    return out;
}

// ---------------------------------------------------------------------- IPv6

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
    // Starts as zeros, which the compression step relies on: pieces that were not written are
    // already the zeros that "::" stands for.
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compression;
    std::size_t p = 0;
    // Reads past the end yield `eof`, so the lookahead below needs no bounds checks.
    auto c = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : eof; };

    if (c(p) == ':') {
        if (c(p + 1) != ':') return std::nullopt;
        p += 2;
        // "::" takes up one piece itself, so it stands for at least one zero piece; `compression`
        // is the index just after it.
        ++piece;
        compression = piece;
    }
    while (c(p) != eof) {
        if (piece == 8) return std::nullopt;
        if (c(p) == ':') {
            // A second "::" would leave the number of zeros in each ambiguous.
            if (compression) return std::nullopt;
            ++p;
            ++piece;
            compression = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_hex(c(p))) {
            value = value * 16 + hex_value(c(p));
            ++p;
            ++length;
        }
        if (c(p) == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hexadecimal were the first decimal byte of an embedded IPv4
            // address, so they are read again from their start.
            p -= length;
            // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return std::nullopt;
            int seen = 0;
            while (c(p) != eof) {
                std::optional<unsigned> byte;
                if (seen > 0) {
                    if (c(p) == '.' && seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_digit(c(p))) return std::nullopt;
                while (is_digit(c(p))) {
                    unsigned digit = static_cast<unsigned>(c(p) - '0');
                    if (!byte)
                        byte = digit;
                    else if (*byte == 0)
                        return std::nullopt;
                    else
                        byte = *byte * 10 + digit;
                    if (*byte > 255) return std::nullopt;
                    ++p;
                }
                // Two bytes share a piece, the first moving up as the second arrives: 192 then 168
                // gives 192 * 256 + 168 = 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *byte);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return std::nullopt;
            break;
        }
        if (c(p) == ':') {
            ++p;
            // A single colon must be followed by another piece, so "1:2:" fails, while the second
            // colon of "1::" is taken by the compression branch.
            if (c(p) == eof) return std::nullopt;
        } else if (c(p) != eof) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compression) {
        // Moves the pieces read after "::" to the end of the address, last one first. For "::1",
        // `compression` is 1 and `piece` is 2, so one swap takes the 1 from index 1 to index 7.
        std::size_t swaps = piece - *compression;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compression + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8> &address) {
    // The first longest run of two or more zero pieces is compressed.
    std::optional<std::size_t> compression;
    // Starting at 1 with a strict comparison leaves a lone zero piece uncompressed and lets the
    // earlier of two equal runs win.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best) {
            best = j - i;
            compression = i;
        }
        i = (j == i) ? i + 1 : j;
    }
    std::string out = "[";
    bool skip_zeros = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (skip_zeros && address[i] == 0) continue;
        skip_zeros = false;
        if (compression == i) {
            // The piece before the run has already written its colon, so one more completes "::";
            // at index 0 there is none, so both are written. 1,0,0,0,0,0,0,2 gives "1::2".
            out += (i == 0) ? "::" : ":";
            skip_zeros = true;
            continue;
        }
        std::array<char, 8> buffer{};
        auto [written_end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), address[i], 16);
        (void)ec;
        out.append(buffer.data(), written_end);
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

} // namespace

// Takes one of three routes: a bracketed host is IPv6 for either kind of scheme, an opaque host is
// only checked and encoded, and the rest is a domain or IPv4. An empty host fails only on the last
// route.
std::optional<std::string> parse_host(std::string_view input, bool not_special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialise_ipv6(*address);
    }
    if (not_special) {
        for (char c : input)
            if (forbidden_in_host(static_cast<unsigned char>(c))) return std::nullopt;
        return percent_encode(input, EncodeSet::C0);
    }
    std::string domain = percent_decode(input);
    if (!is_valid_utf8(domain)) return std::nullopt;
    auto ascii = domain_to_ascii(domain);
    if (!ascii || ascii->empty()) return std::nullopt;
    // Checked after IDNA, because its mapping can itself produce forbidden characters.
    for (char c : *ascii)
        if (forbidden_in_domain(static_cast<unsigned char>(c))) return std::nullopt;
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

} // namespace bramolet::platform
