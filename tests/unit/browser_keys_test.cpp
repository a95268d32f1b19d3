// The browser keys decided once for every backend: chords to actions, zoom
// steps, and the find bar's counting and texts.

#include "case_name.hpp"
#include "platform/browser_keys.hpp"

#include <gtest/gtest.h>

using namespace bramolet::platform;

namespace {

using K = BrowserKey;
using A = BrowserAction;

// Each group here is a table of inputs with expected results, run as a parameterized GoogleTest
// suite. The empty fixture class ties a row type to its suite, the TEST_P body passes one row to
// the function under test, and the final lambda turns the row into a test name. Nothing is shared
// between rows, so one can be added or removed alone. Only the walk through the zoom list carries
// a value from call to call.
struct CasTouche {
    const char *nom;
    KeyChord touche;
    bool outils; // the build offers the developer tools
    // An empty optional means the chord is no browser shortcut; the comparison then requires
    // browser_action to return an empty optional too.
    std::optional<BrowserAction> action;
};

// The fields are filled by position: key, Ctrl, Shift, Alt. Reordering KeyChord would silently
// change what these helpers press, since the last three are all flags.
constexpr KeyChord ctrl(K k, bool shift = false) {
    return {k, true, shift, false};
}
constexpr KeyChord seule(K k, bool shift = false) {
    return {k, false, shift, false};
}
constexpr KeyChord alt(K k) {
    return {k, false, false, true};
}

class Touches : public testing::TestWithParam<CasTouche> {};

TEST_P(Touches, ChordGivesItsAction) {
    const CasTouche &cas = GetParam();
    EXPECT_EQ(browser_action(cas.touche, cas.outils), cas.action);
}

// Rows often differ by one modifier, to pin which ones matter. Shift makes no difference to Ctrl
// with Plus or Digit0, as some layouts need it to type them, but it turns Ctrl+F into nothing and
// Ctrl+R into a reload past the cache. The names go to GoogleTest unchanged, so they must stay
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Raccourcis, Touches,
                         testing::Values(CasTouche{"ctrl_plus", ctrl(K::Plus, true), false, A::ZoomIn},
                                         CasTouche{"ctrl_plus_pave", ctrl(K::Plus), false, A::ZoomIn},
                                         CasTouche{"ctrl_egal", ctrl(K::Equal), false, A::ZoomIn},
                                         CasTouche{"ctrl_moins", ctrl(K::Minus), false, A::ZoomOut},
                                         CasTouche{"ctrl_zero", ctrl(K::Digit0), false, A::ZoomReset},
                                         CasTouche{"ctrl_maj_zero_azerty", ctrl(K::Digit0, true), false, A::ZoomReset},
                                         CasTouche{"plus_seul", seule(K::Plus), false, std::nullopt},
                                         CasTouche{"ctrl_alt_plus", {K::Plus, true, false, true}, false, std::nullopt},
                                         CasTouche{"ctrl_f", ctrl(K::F), false, A::Find},
                                         CasTouche{"ctrl_maj_f", ctrl(K::F, true), false, std::nullopt},
                                         CasTouche{"f_seul", seule(K::F), false, std::nullopt},
                                         CasTouche{"f3", seule(K::F3), false, A::FindNext},
                                         CasTouche{"maj_f3", seule(K::F3, true), false, A::FindPrevious},
                                         CasTouche{"ctrl_g", ctrl(K::G), false, A::FindNext},
                                         CasTouche{"ctrl_maj_g", ctrl(K::G, true), false, A::FindPrevious},
                                         CasTouche{"ctrl_p", ctrl(K::P), false, A::Print},
                                         CasTouche{"ctrl_maj_p", ctrl(K::P, true), false, std::nullopt},
                                         CasTouche{"f5", seule(K::F5), false, A::Reload},
                                         CasTouche{"ctrl_r", ctrl(K::R), false, A::Reload},
                                         CasTouche{"ctrl_f5", ctrl(K::F5), false, A::ReloadBypassingCache},
                                         CasTouche{"ctrl_maj_r", ctrl(K::R, true), false, A::ReloadBypassingCache},
                                         CasTouche{"alt_gauche", alt(K::Left), false, A::Back},
                                         CasTouche{"alt_droite", alt(K::Right), false, A::Forward},
                                         CasTouche{"gauche_seule", seule(K::Left), false, std::nullopt},
                                         CasTouche{"ctrl_gauche", ctrl(K::Left), false, std::nullopt},
                                         CasTouche{"ctrl_maj_i_sans_outils", ctrl(K::I, true), false, std::nullopt},
                                         CasTouche{"f12_sans_outils", seule(K::F12), false, std::nullopt},
                                         CasTouche{"ctrl_maj_i_avec_outils", ctrl(K::I, true), true, A::DeveloperTools},
                                         CasTouche{"f12_avec_outils", seule(K::F12), true, A::DeveloperTools},
                                         CasTouche{"ctrl_i_avec_outils", ctrl(K::I), true, std::nullopt},
                                         CasTouche{"autre", ctrl(K::Other), true, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.nom); });

// `plus` and `moins` are the levels expected one step above and one step below `depuis`.
struct CasZoom {
    double depuis, plus, moins;
};

class Zoom : public testing::TestWithParam<CasZoom> {};

TEST_P(Zoom, StepsFollowTheBrowsersList) {
    const CasZoom &cas = GetParam();
    // EXPECT_DOUBLE_EQ allows a few units in the last place, while the walk below compares
    // exactly.
    EXPECT_DOUBLE_EQ(zoom_in(cas.depuis), cas.plus);
    EXPECT_DOUBLE_EQ(zoom_out(cas.depuis), cas.moins);
}

// 1.0999999 must count as 1.1: zooming in gives 1.25 and zooming out 1.0. Without a tolerance,
// zooming in would stop at 1.1 and the key would seem to do nothing. A true in-between level such
// as 1.3 goes to its neighbours, 1.5 and 1.25.
INSTANTIATE_TEST_SUITE_P(Niveaux, Zoom,
                         testing::Values(CasZoom{1.0, 1.1, 0.9}, CasZoom{0.25, 0.33, 0.25}, CasZoom{5.0, 5.0, 4.0},
                                         CasZoom{0.33, 0.5, 0.25}, CasZoom{1.75, 2.0, 1.5},
                                         // Between steps, or as a float gives them back.
                                         CasZoom{1.3, 1.5, 1.25}, CasZoom{1.0999999, 1.25, 1.0},
                                         // Beyond the ends: back to the list.
                                         CasZoom{7.0, 5.0, 5.0}, CasZoom{0.1, 0.25, 0.25}),
                         [](const auto &info) {
                             // std::to_string keeps six decimals, so 1.0999999 reads as 1.100000
                             // in the name.
                             return bramolet::support::case_name(info.index, std::to_string(info.param.depuis));
                         });

// A plain TEST, which does not use the fixture class of the same name; the parameterized cases run
// under Niveaux/Zoom.
TEST(Zoom, CtrlPlusFromOneHundredWalksTheWholeListUpAndBack) {
    double niveau = 1.0;
    std::vector<double> montee;
    // Nine steps lead from 1.0 to 5.0, and the last three must stay there.
    for (int i = 0; i < 12; ++i)
        montee.push_back(niveau = zoom_in(niveau));
    EXPECT_EQ(montee, (std::vector<double>{1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0, 5.0, 5.0, 5.0}));
    std::vector<double> descente;
    // `niveau` still holds 5.0 from the climb. The sixteenth step down, index 15, must reach 0.25,
    // and the two after it must not go lower.
    for (int i = 0; i < 18; ++i)
        descente.push_back(niveau = zoom_out(niveau));
    EXPECT_EQ(descente.front(), 4.0);
    EXPECT_EQ(descente[15], 0.25);
    EXPECT_EQ(descente.back(), 0.25);
}

struct CasEtat {
    // The braces give the total, then the current match, then whether the count is only a lower
    // bound: {1000, 3, true} reads "3 sur 1000+".
    FindState etat;
    const char *texte;
};

class Statut : public testing::TestWithParam<CasEtat> {};

TEST_P(Statut, SaysWhereTheSearchStands) {
    EXPECT_EQ(find_status(GetParam().etat), GetParam().texte);
}

INSTANTIATE_TEST_SUITE_P(Textes, Statut,
                         testing::Values(CasEtat{{0, 0, false}, "Aucun résultat"}, CasEtat{{7, 2, false}, "2 sur 7"},
                                         CasEtat{{1, 1, false}, "1 sur 1"}, CasEtat{{1000, 3, true}, "3 sur 1000+"}),
                         [](const auto &info) { return bramolet::support::case_name(info.index, info.param.texte); });

struct CasPas {
    // Matches are numbered from 1, and 0 stands for no match at all.
    unsigned courant, total;
    bool avant;
    unsigned attendu;
};

class Pas : public testing::TestWithParam<CasPas> {};

TEST_P(Pas, WrapsAtBothEnds) {
    const CasPas &c = GetParam();
    EXPECT_EQ(step_match(c.courant, c.total, c.avant), c.attendu);
}

// With 3 matches, next from 3 gives 1 and previous from 1 gives 3. From a stale 5, plain
// arithmetic would give 6 or 4, both out of range, so the expected results are 1 and 3. A total of
// 0 must give 0, which rules out taking a remainder by the total unchecked.
INSTANTIATE_TEST_SUITE_P(Correspondances, Pas,
                         testing::Values(CasPas{1, 3, true, 2}, CasPas{3, 3, true, 1}, CasPas{1, 3, false, 3},
                                         CasPas{2, 3, false, 1}, CasPas{1, 1, true, 1}, CasPas{0, 0, true, 0},
                                         // A count that shrank under the shown match.
                                         CasPas{5, 3, true, 1}, CasPas{5, 3, false, 3}),
                         [](const auto &info) {
                             const auto &p = info.param;
                             // The direction is part of the name because the two rows for 5 of 3
                             // differ in nothing else.
                             return bramolet::support::case_name(info.index, std::to_string(p.courant) + " of " +
                                                                                 std::to_string(p.total) +
                                                                                 (p.avant ? " next" : " previous"));
                         });

} // namespace
