// The window's background rule is text for GTK's CSS parser: a French
// desktop must not turn its numbers into "1,000".

#include "platform/gtk/window-gtk.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using bramolet::platform::Rgba;
using bramolet::platform::gtk::background_css;

struct Cas {
    const char *nom;
    Rgba couleur;
    const char *attendu;
};

class FondCss : public testing::TestWithParam<Cas> {
protected:
    // What GTK does at start: the user's locale, here a French one.
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr)
            << "the fr_FR.UTF-8 locale is missing (scripts/install-deps makes it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(FondCss, WritesADecimalPointUnderAFrenchLocale) {
    EXPECT_EQ(background_css(GetParam().couleur), GetParam().attendu);
}

INSTANTIATE_TEST_SUITE_P(
    Couleurs, FondCss,
    testing::Values(Cas{"clair", {245, 245, 247, 255}, "window { background-color: rgba(245,245,247,1.000); }"},
                    Cas{"sombre", {0, 0, 0, 255}, "window { background-color: rgba(0,0,0,1.000); }"},
                    Cas{"demi", {10, 20, 30, 128}, "window { background-color: rgba(10,20,30,0.502); }"},
                    Cas{"transparent", {1, 2, 3, 0}, "window { background-color: rgba(1,2,3,0.000); }"}),
    [](const auto &info) { return std::string(info.param.nom); });

} // namespace
