#include "platform/painting.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace bramolet::platform {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

std::optional<Painting> forced_painting(std::string_view value) {
    if (value == "cpu") return Painting::Cpu;
    if (value == "gpu") return Painting::EngineDefault;
    return std::nullopt;
}

bool software_renderer(std::string_view renderer) {
    // Zink over lavapipe names its Vulkan device in brackets: "zink (llvmpipe …)".
    static constexpr std::array<std::string_view, 5> software{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                              "swiftshader"};
    const std::string name = lower(renderer);
    return std::ranges::any_of(software, [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

Painting painting_for(std::optional<std::string_view> renderer) {
    if (!renderer || renderer->empty() || software_renderer(*renderer)) return Painting::Cpu;
    return Painting::EngineDefault;
}

std::string_view painting_name(Painting painting) {
    return painting == Painting::Cpu ? "cpu" : "gpu";
}

} // namespace bramolet::platform
