/*
 * Turns a page's JSON request into a call on a window, and the result back into JSON text.
 * answer_bridge_request checks the shape, the operation's name and the page's address, then the
 * grants, then that the window exists, and only then calls run. answer_bridge_message wraps it for
 * pages that post messages: it opens the envelope, puts the shell's own values over the page's,
 * and packs the answer or refusal under the same id.
 */
#include "platform/bridge_dispatch.hpp"

#include <nlohmann/json.hpp>

namespace bramolet::platform {

namespace {

// A size the window could not give becomes JSON null, so the page's promise resolves with null
// instead of being rejected.
nlohmann::json size_answer(const Result<PhysicalSize> &size) {
    return size ? nlohmann::json{{"width", size->width}, {"height", size->height}} : nlohmann::json();
}

nlohmann::json position_answer(const Result<PhysicalPosition> &position) {
    return position ? nlohmann::json{{"x", position->x}, {"y", position->y}} : nlohmann::json();
}

// Failed reads fall back to a value (empty title, scale 1.0, light theme, false, null), so the
// default case is the only source of an error.
Result<nlohmann::json> run(const ShellConfig &config, NativeWindow &target, Operation operation) {
    switch (operation) {
    case Operation::AppName:
        return config.product_name;
    case Operation::AppVersion:
        return config.version;
    case Operation::AppIdentifier:
        return config.identifier;
    case Operation::WindowTitle:
        return target.title().value_or("");
    case Operation::WindowInnerSize:
        return size_answer(target.inner_size());
    case Operation::WindowOuterSize:
        return size_answer(target.outer_size());
    case Operation::WindowPosition:
        return position_answer(target.outer_position());
    case Operation::WindowScaleFactor:
        return target.scale_factor().value_or(1.0);
    case Operation::WindowTheme:
        return target.theme().value_or(Theme::Light) == Theme::Dark ? "dark" : "light";
    case Operation::WindowIsMaximized:
        return target.is_maximized().value_or(false);
    case Operation::WindowIsFullscreen:
        return target.is_fullscreen().value_or(false);
    case Operation::WindowIsVisible:
        return target.is_visible().value_or(false);
    case Operation::WindowIsDecorated:
        return target.is_decorated().value_or(false);
    case Operation::StartDragging:
        (void)target.start_dragging();
        return nlohmann::json();
    case Operation::ToggleMaximize:
        (void)target.toggle_maximize();
        return nlohmann::json();
    // The operations without a case, such as OpenUrl, are refused here even if a grant lists them.
    default:
        return fail("not allowed: " + std::string(name_of(operation)));
    }
}

} // namespace

Result<std::string> answer_bridge_request(const App &app, std::string_view request_text) {
    auto message = nlohmann::json::parse(request_text, nullptr, false);
    // is_object() must come first: bad JSON parses to a discarded value, on which [] with a key
    // throws. On an object, [] adds a missing key as null, which then fails its type test.
    if (!message.is_object() || !message["operation"].is_string() || !message["href"].is_string() ||
        !message["top"].is_boolean() || !message["window"].is_string())
        return fail("malformed request");
    const std::string name = message["operation"];
    const auto operation = operation_named(name);
    const auto page = parse_url(message["href"].get<std::string>());
    if (!operation || !page) return fail("unknown operation: " + name);
    const BridgeRequest request{*operation, message["window"], *page, message["top"].get<bool>()};
    const ShellConfig &config = app.config();
    if (!bridge_allows(config.grants, config.local_assets, request))
        return fail("not allowed: " + name + " for " + origin_of(*page));

    // Looked up after the grants, so a refused page does not learn whether the label exists.
    const auto target = app.window(request.window_label);
    if (!target) return fail("no such window");
    auto answer = run(config, *target, *operation);
    if (!answer) return std::unexpected(answer.error());
    return answer->dump();
}

std::optional<std::string> answer_bridge_message(const App &app, std::string_view message, const std::string &source,
                                                 const std::string &window_label) {
    auto envelope = nlohmann::json::parse(message, nullptr, false);
    // Without an integer id the page could not match a reply to its request.
    if (!envelope.is_object() || !envelope["id"].is_number_integer() || !envelope["request"].is_string())
        return std::nullopt;
    auto request = nlohmann::json::parse(envelope["request"].get<std::string>(), nullptr, false);
    nlohmann::json reply{{"id", envelope["id"]}};
    if (request.is_object()) {
        // Only the top document's messages reach the shell on such an engine.
        request["href"] = source;
        request["top"] = true;
        request["window"] = window_label;
    }
    // A request that is not an object goes on as empty text, which fails to parse: the page gets
    // "malformed request" under its id instead of waiting.
    const auto answer = answer_bridge_request(app, request.is_object() ? request.dump() : std::string());
    if (answer) {
        reply["ok"] = true;
        // Stays JSON text inside a JSON string: true travels as "true", and the world script
        // parses it again.
        reply["value"] = *answer;
    } else {
        reply["ok"] = false;
        reply["error"] = answer.error().text;
    }
    return reply.dump();
}

} // namespace bramolet::platform
