#include "platform/painting.hpp"
#include "platform/url_text.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace bramolet::platform {

std::optional<Painting> forced_painting(std::string_view value) {
    if (value == "cpu") return Painting::Cpu;
    if (value == "gpu") return Painting::EngineDefault;
    return std::nullopt;
}

bool software_renderer(std::string_view renderer) {
    // Zink over lavapipe names its Vulkan device in brackets: "zink (llvmpipe …)".
    static constexpr std::array<std::string_view, 5> software{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                              "swiftshader"};
    // ASCII only, whatever locale the toolkit has set by now.
    std::string name(renderer);
    std::ranges::transform(name, name.begin(), url_text::to_lower);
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
