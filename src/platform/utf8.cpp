/*
 * Measures, checks and repairs UTF-8 text, and converts it to and from file system paths. One
 * function judges whether a sequence is valid; the validator and the repair both walk the text
 * with it, so they agree on what is broken.
 */
#include "platform/utf8.hpp"

namespace bramolet::platform {

// `i` must lie inside the text. The lead byte fixes the length and narrows the range of the second
// byte; 0xC0 and 0xC1 are refused because they could only begin overlong forms.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char second_min = 0x80, second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_min = 0xA0; // overlong
        if (lead == 0xED) second_max = 0x9F; // surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_min = 0x90; // overlong
        if (lead == 0xF4) second_max = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which would run past a truncated sequence.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < second_min || byte(i + 1) > second_max) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

// For E2 82 AC the lead leaves 2, then 2 * 64 + 2 is 0x82, and 0x82 * 64 + 0x2C is U+20AC. The
// sequence must not be empty.
char32_t utf8_code_point(std::string_view sequence) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
    if (sequence.size() == 1) return byte(0);
    // The lead byte keeps the bits below its length marks, each next byte six.
    char32_t value = byte(0) & (0x7Fu >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k)
        value = (value << 6) | (byte(k) & 0x3Fu);
    return value;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // kept.
            i += 1;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace bramolet::platform
