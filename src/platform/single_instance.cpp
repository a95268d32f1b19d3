// The second-launch message, shared by every platform's guard.

#include "platform/single_instance.hpp"

#include <algorithm>

namespace bramolet::platform {

namespace {

constexpr char field_end = '\0';
// More fields than any launch could have: a header above it is garbage.
constexpr std::size_t most_fields = max_launch_message_size / 2;
// Its digits and zero byte fit in this many bytes; more without a zero is garbage.
constexpr std::size_t longest_header = 24;

bool carries(std::string_view field) {
    return field.find(field_end) == std::string_view::npos;
}

struct Header {
    std::size_t fields = 0;
    std::size_t size = 0; // of the header, its zero included
};

// The leading count of fields: decimal digits, no leading zero, then a zero
// byte. nullopt: not a header; a zero size: not all there yet.
std::optional<Header> header_of(std::string_view bytes) {
    Header header;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == field_end) {
            if (at == 0 || header.fields < 2) return std::nullopt;
            header.size = at + 1;
            return header;
        }
        if (c < '0' || c > '9' || (at == 0 && c == '0')) return std::nullopt;
        header.fields = header.fields * 10 + static_cast<std::size_t>(c - '0');
        if (header.fields > most_fields) return std::nullopt;
    }
    return Header{};
}

} // namespace

std::string encode_launch_message(std::string_view cwd, const std::vector<std::string> &args) {
    std::string fields(carries(cwd) ? cwd : std::string_view{});
    fields += field_end;
    std::size_t count = 1;
    for (const auto &arg : args) {
        if (!carries(arg)) continue;
        fields += arg;
        fields += field_end;
        ++count;
    }
    return std::to_string(count) + field_end + fields;
}

std::optional<std::size_t> launch_message_extent(std::string_view received) {
    const auto header = header_of(received.substr(0, std::min(received.size(), longest_header)));
    if (!header) return std::nullopt;
    if (header->size == 0) return received.size() < longest_header ? std::optional<std::size_t>(0) : std::nullopt;
    std::size_t at = header->size;
    for (std::size_t field = 0; field < header->fields; ++field) {
        const std::size_t end = received.find(field_end, at);
        if (end == std::string_view::npos) return 0;
        at = end + 1;
    }
    return at;
}

std::optional<LaunchMessage> decode_launch_message(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > max_launch_message_size) return std::nullopt;
    const auto extent = launch_message_extent(bytes);
    if (!extent || *extent != bytes.size()) return std::nullopt;
    const std::size_t start = header_of(bytes)->size;
    std::vector<std::string> fields;
    for (std::size_t at = start; at < bytes.size();) {
        const std::size_t end = bytes.find(field_end, at);
        fields.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    LaunchMessage message{std::move(fields.front()), {}};
    message.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    return message;
}

std::function<void(LaunchMessage)> SingleInstance::deliver_to(App &app) const {
    return [app, callback = callback_](LaunchMessage message) {
        if (!callback) return;
        app.post([app, callback, message = std::move(message)]() mutable {
            callback(app, std::move(message.args), std::move(message.cwd));
        });
    };
}

} // namespace bramolet::platform
