// The second-launch message, shared by every platform's guard.

#include "platform/single_instance.hpp"
#include "platform/utf8.hpp"

namespace bramolet::platform {

namespace {

constexpr char separator = '|';

} // namespace

std::string encode_launch_message(std::string_view cwd, const std::vector<std::string> &args) {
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

std::optional<LaunchMessage> decode_launch_message(std::string_view bytes) {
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

std::function<void(LaunchMessage)> SingleInstance::deliver_to(App &app) const {
    return [app, callback = callback_](LaunchMessage message) {
        if (!callback) return;
        app.post([app, callback, message = std::move(message)]() mutable {
            callback(app, std::move(message.args), std::move(message.cwd));
        });
    };
}

} // namespace bramolet::platform
