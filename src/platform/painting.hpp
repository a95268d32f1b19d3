#pragma once
// How the web view paints: through the GL compositor (the engine's default)
// or with the CPU alone. On a software GL renderer the compositor costs more
// than it gives (a slow first frame, more memory), so the CPU paints there.

#include <optional>
#include <string_view>

namespace bramolet::platform {

enum class Painting { EngineDefault, Cpu };

// The variable that forces either mode, for tests and broken drivers:
// "cpu" or "gpu"; any other value (or none) lets the GL probe decide.
inline constexpr const char *painting_variable = "BRAMOLET_RENDU";

std::optional<Painting> forced_painting(std::string_view value);

// True for renderers that draw GL on the CPU (Mesa's llvmpipe, softpipe and
// swrast, SwiftShader), whatever their version suffix.
bool software_renderer(std::string_view renderer);

// The mode for the renderer the display gives; nullopt: no GL at all.
Painting painting_for(std::optional<std::string_view> renderer);

std::string_view painting_name(Painting painting);

} // namespace bramolet::platform
