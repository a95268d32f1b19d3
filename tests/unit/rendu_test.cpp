// How views paint: the GL renderer the display reports decides, unless the
// environment forces a mode.

#include "case_name.hpp"
#include "platform/painting.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace bramolet::platform;

// Checks two decisions about painting from tables: painting_for turns a renderer name into a mode,
// and forced_painting turns the value of a variable into one. Each row has a name, used for the
// test's name and printed when the case fails. nullopt differs between the two: in the first table
// it is a display without GL, in the second a value that forces nothing.
struct CasRendu {
    const char *nom;
    std::optional<std::string> renderer; // nullopt: the display has no GL
    Painting attendu;
};

// GoogleTest prints parameters through this operator; without it a failing case would show as raw
// bytes.
std::ostream &operator<<(std::ostream &os, const CasRendu &c) {
    return os << c.nom;
}

class Renderer : public testing::TestWithParam<CasRendu> {};

TEST_P(Renderer, ChoosesThePainting) {
    const CasRendu &cas = GetParam();
    // The view points into the parameter's own string, which outlives the call. nullopt is passed
    // on as such, so no GL and an empty name are tested as separate inputs.
    const auto renderer = cas.renderer ? std::optional<std::string_view>(*cas.renderer) : std::nullopt;
    EXPECT_EQ(painting_for(renderer), cas.attendu);
}

// The AMD row mentions LLVM and must still get the engine default, so matching on "LLVM" alone
// would be wrong. zink appears on both sides: the device named inside the parentheses decides.
INSTANTIATE_TEST_SUITE_P(
    Cas, Renderer,
    testing::Values(
        CasRendu{"llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", Painting::Cpu},
        CasRendu{"softpipe", "softpipe", Painting::Cpu}, CasRendu{"swrast", "Mesa DRI swrast", Painting::Cpu},
        CasRendu{"old Mesa software", "Software Rasterizer", Painting::Cpu},
        CasRendu{"SwiftShader", "Google SwiftShader", Painting::Cpu},
        CasRendu{"SwiftShader through ANGLE", "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)))",
                 Painting::Cpu},
        CasRendu{"zink on lavapipe", "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))",
                 Painting::Cpu},
        CasRendu{"upper case", "LLVMPIPE", Painting::Cpu}, CasRendu{"no GL", std::nullopt, Painting::Cpu},
        CasRendu{"empty name", "", Painting::Cpu},
        CasRendu{"Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Painting::EngineDefault},
        CasRendu{"AMD", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Painting::EngineDefault},
        CasRendu{"NVIDIA", "NVIDIA GeForce RTX 3060/PCIe/SSE2", Painting::EngineDefault},
        CasRendu{"virgl", "virgl (Intel(R) UHD Graphics)", Painting::EngineDefault},
        CasRendu{"zink on a GPU", "zink Vulkan 1.3(AMD Radeon RX 6600 (RADV NAVI23))", Painting::EngineDefault}),
    bramolet::support::NamedBy<&CasRendu::nom>{});

struct CasForce {
    const char *nom;
    std::string valeur;
    std::optional<Painting> attendu;
};

std::ostream &operator<<(std::ostream &os, const CasForce &c) {
    return os << c.nom;
}

class Force : public testing::TestWithParam<CasForce> {};

TEST_P(Force, ReadsTheVariable) {
    EXPECT_EQ(forced_painting(GetParam().valeur), GetParam().attendu);
}

// Matching is exact here, unlike for renderer names: "CPU" and "cpu " with a trailing space both
// give nullopt, as an unknown word does.
INSTANTIATE_TEST_SUITE_P(Valeurs, Force,
                         testing::Values(CasForce{"cpu", "cpu", Painting::Cpu},
                                         CasForce{"gpu", "gpu", Painting::EngineDefault},
                                         CasForce{"empty lets the probe decide", "", std::nullopt},
                                         CasForce{"unknown word lets the probe decide", "auto", std::nullopt},
                                         CasForce{"exact words only", "CPU", std::nullopt},
                                         CasForce{"no padding", "cpu ", std::nullopt}),
                         bramolet::support::NamedBy<&CasForce::nom>{});

} // namespace
