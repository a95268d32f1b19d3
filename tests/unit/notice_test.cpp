// A window's notice is checked once, in the portable half, before any
// backend is asked to show it.

#include "fake_window.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

using namespace bramolet;

namespace {

// One row for the suite: `accepte` is checked twice, as the value `show_notice` returns and as
// whether the fake window recorded an entry.
struct Cas {
    const char *nom;
    platform::Notice notice;
    bool accepte;
};

std::ostream &operator<<(std::ostream &os, const Cas &c) {
    return os << c.nom;
}

// The callback does nothing but is present, so a row built with this helper can only be refused
// for its label or its text.
platform::NoticeAction action(std::string libelle) {
    return {std::move(libelle), [] {}};
}

class Avis : public testing::TestWithParam<Cas> {};

TEST_P(Avis, ReachesTheBackendOnlyWhenItCanBeShown) {
    const Cas &c = GetParam();
    support::FakeWindow fenetre;
    const auto montre = fenetre.show_notice(c.notice);
    EXPECT_EQ(montre.has_value(), c.accepte);
    // Fatal on a wrong count, because `notices[0]` is read just below.
    ASSERT_EQ(fenetre.notices.size(), c.accepte ? 1u : 0u);
    if (c.accepte) {
        EXPECT_EQ(fenetre.notices[0].text, c.notice.text);
    }
}

// Each refused row breaks a single rule. `\xFF` never occurs in UTF-8, and `\xC3` opens a two-byte
// sequence that nothing completes.
INSTANTIATE_TEST_SUITE_P(
    Avis, Avis,
    testing::Values(
        Cas{"texte_seul", {"Le téléchargement de a.pdf a échoué.", {}}, true},
        Cas{"deux_boutons", {"Téléchargement terminé : a.pdf", {action("Ouvrir"), action("Afficher")}}, true},
        Cas{"sans_texte", {"", {action("Ouvrir")}}, false}, Cas{"texte_hors_utf8", {"a\xFF.pdf", {}}, false},
        Cas{"bouton_sans_libelle", {"Téléchargement terminé : a.pdf", {action("")}}, false},
        Cas{"libelle_hors_utf8", {"Téléchargement terminé : a.pdf", {action("\xC3")}}, false},
        Cas{"bouton_sans_action", {"Téléchargement terminé : a.pdf", {{"Ouvrir", {}}}}, false}),
    support::NamedBy<&Cas::nom>{});

// The notice has the shape that `texte_seul` gets accepted, so comparing the error with
// `window_gone()` ties the refusal to the closed window.
TEST(Avis, AClosedWindowShowsNone) {
    support::FakeWindow fenetre;
    fenetre.open = false;
    const auto montre = fenetre.show_notice({"Téléchargement terminé : a.pdf", {}});
    ASSERT_FALSE(montre);
    EXPECT_EQ(montre.error().text, platform::window_gone().error().text);
    EXPECT_TRUE(fenetre.notices.empty());
}

} // namespace
