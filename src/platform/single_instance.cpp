// The second-launch message, shared by every platform's guard.

#include "platform/single_instance.hpp"

namespace bramolet::platform {

namespace {

constexpr char separator = '|';

// Length of the UTF-8 sequence that starts at `text[i]`, 0 when it is not a
// valid one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(i + 1) || !continuation(i + 2)) return 0;
        const unsigned char second = byte(i + 1);
        if (lead == 0xE0 && second < 0xA0) return 0; // overlong
        if (lead == 0xED && second > 0x9F) return 0; // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
        const unsigned char second = byte(i + 1);
        if (lead == 0xF0 && second < 0x90) return 0; // overlong
        if (lead == 0xF4 && second > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string encoder_message(std::string_view cwd, const std::vector<std::string> &args) {
    std::string message(is_valid_utf8(cwd) ? cwd : std::string_view{});
    message += separator;
    bool first = true;
    for (const auto &arg : args) {
        if (!is_valid_utf8(arg)) continue;
        if (!first) message += separator;
        message += arg;
        first = false;
    }
    message += '\0';
    return message;
}

std::optional<LaunchMessage> decoder_message(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > max_launch_message_size) return std::nullopt;
    if (bytes.back() != '\0') return std::nullopt;
    const std::string_view text = bytes.substr(0, bytes.size() - 1);
    if (text.find('\0') != std::string_view::npos || !is_valid_utf8(text)) return std::nullopt;
    const std::size_t first = text.find(separator);
    if (first == std::string_view::npos) return std::nullopt;

    LaunchMessage message{std::string(text.substr(0, first)), {}};
    std::size_t start = first + 1;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            message.args.emplace_back(text.substr(start));
            break;
        }
        message.args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return message;
}

} // namespace bramolet::platform
