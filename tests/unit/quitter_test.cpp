// Closing the main window: ask the page once, close at once on a quick second
// request, never leave the user stuck.

#include "navigation/quitter.hpp"

#include "configuration_generee.hpp"
#include "fake_core.hpp"
#include "fake_window.hpp"
#include "shell/hooks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bramolet;
using namespace bramolet::shell;
using platform::CloseDecision;
using platform::Result;
using platform::WindowEvent;

// A window whose only use here is its label and script evaluation.
using FenetreFactice = support::FakeWindow;

constexpr std::uint64_t depart = 1'700'000'000'000; // an ordinary wall-clock time

struct Banc {
    std::shared_ptr<FenetreFactice> fenetre = std::make_shared<FenetreFactice>();
    bool fenetre_presente = true;
    std::vector<std::string> labels_cherches;
    std::uint64_t heure = depart;
    std::atomic<std::uint64_t> derniere{0};
    bool fichiers_en_route = false;
    int fins_differees = 0;

    navigation::DemandeFermeture fermeture{
        .trouver_fenetre = [this](std::string_view label) -> std::shared_ptr<platform::Window> {
            labels_cherches.emplace_back(label);
            return fenetre_presente ? fenetre : nullptr;
        },
        .horloge = [this] { return heure; },
        .derniere_demande = derniere,
        .remise_en_cours = [this] { return fichiers_en_route; },
        .quitter_apres_remise = [this] { ++fins_differees; },
    };

    CloseDecision fermer_a(std::uint64_t instant) {
        heure = instant;
        return navigation::sur_demande_fermeture(fermeture);
    }
};

TEST(DemandeFermeture, LaPremiereDemandeInterrogeLaPage) {
    Banc banc;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
    EXPECT_EQ(banc.fenetre->view.scripts, std::vector<std::string>{navigation::script_quitter()});
    EXPECT_EQ(banc.labels_cherches, std::vector<std::string>{"principale"});
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(DemandeFermeture, SelonLeTempsDepuisLaDemandePrecedente) {
    struct Cas {
        std::uint64_t ecart_ms;
        CloseDecision decision;
    };
    const std::vector<Cas> cas = {
        {0, CloseDecision::Proceed},    {3000, CloseDecision::Proceed}, {3999, CloseDecision::Proceed},
        {4000, CloseDecision::Prevent}, {5000, CloseDecision::Prevent}, {3'600'000, CloseDecision::Prevent},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ecart_ms);
        Banc banc;
        ASSERT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
        EXPECT_EQ(banc.fermer_a(depart + c.ecart_ms), c.decision);
        const std::size_t questions = c.decision == CloseDecision::Prevent ? 2 : 1;
        EXPECT_EQ(banc.fenetre->view.scripts.size(), questions);
        EXPECT_EQ(banc.derniere.load(), depart + c.ecart_ms);
    }
}

TEST(DemandeFermeture, ChaqueDemandeEnregistreSonHeure) {
    Banc banc;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
    EXPECT_EQ(banc.fermer_a(depart + 3000), CloseDecision::Proceed);
    // 6 s after the question but only 3 s after the previous request.
    EXPECT_EQ(banc.fermer_a(depart + 6000), CloseDecision::Proceed);
    EXPECT_EQ(banc.fermer_a(depart + 10'500), CloseDecision::Prevent);
    EXPECT_EQ(banc.fenetre->view.scripts.size(), 2u);
}

// Files that later launches handed over are on their way to the page: a
// quick second request does not close over them but hands the end to the
// wait for them. The first request, and a later one, still ask the page
// (whose yes waits for the files on its own path).
TEST(DemandeFermeture, UneSecondeDemandeRapideLaisseArriverLesFichiersEnRoute) {
    struct Cas {
        bool en_route;
        std::uint64_t ecart_ms;
        CloseDecision decision;
        int fins_differees;
        std::size_t questions;
    };
    const std::vector<Cas> cas = {
        {true, 1000, CloseDecision::Prevent, 1, 1},
        {false, 1000, CloseDecision::Proceed, 0, 1},
        {true, 5000, CloseDecision::Prevent, 0, 2},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(::testing::Message() << c.en_route << " " << c.ecart_ms);
        Banc banc;
        banc.fichiers_en_route = c.en_route;
        ASSERT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
        EXPECT_EQ(banc.fins_differees, 0);
        EXPECT_EQ(banc.fermer_a(depart + c.ecart_ms), c.decision);
        EXPECT_EQ(banc.fins_differees, c.fins_differees);
        EXPECT_EQ(banc.fenetre->view.scripts.size(), c.questions);
    }
}

TEST(DemandeFermeture, HorlogeReculeeFermeSansDemander) {
    Banc banc;
    banc.derniere = depart + 60'000;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Proceed);
    EXPECT_TRUE(banc.fenetre->view.scripts.empty());
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(DemandeFermeture, EvaluationImpossibleFerme) {
    Banc banc;
    banc.fenetre->view.fail_scripts = true;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Proceed);
    EXPECT_EQ(banc.fenetre->view.scripts.size(), 1u);
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(DemandeFermeture, FenetreIntrouvableFerme) {
    Banc banc;
    banc.fenetre_presente = false;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Proceed);
    EXPECT_TRUE(banc.fenetre->view.scripts.empty());
    EXPECT_EQ(banc.derniere.load(), depart);
}

// The program's window hook keeps the time of the last request in the
// application's state, which starts at 0, and reads the wall clock.
TEST(Horloge, LeCrochetDuProgrammeUtiliseLEtatDeLApplication) {
    support::FakeCore *core = nullptr;
    platform::App app = support::make_fake_app(core);
    app.shared().states.manage<navigation::DerniereDemandeFermeture>();
    auto &derniere = app.state<navigation::DerniereDemandeFermeture>().ms;
    EXPECT_EQ(derniere.load(), 0u);
    const auto crochet = crochet_fenetre(app);
    FenetreFactice fenetre;
    const auto avant = navigation::maintenant_ms();
    // No window `principale` in this application: the close goes ahead.
    EXPECT_EQ(crochet(fenetre, WindowEvent::CloseRequested), CloseDecision::Proceed);
    const auto apres = navigation::maintenant_ms();
    EXPECT_GE(derniere.load(), avant);
    EXPECT_LE(derniere.load(), apres);
}

// The same hook recolours the title bar when the system's theme changes,
// and that is no close request.
TEST(CrochetFenetre, UnChangementDeThemeRecolorieLaBarreSansCompterCommeFermeture) {
    support::FakeCore *core = nullptr;
    platform::App app = support::make_fake_app(core);
    app.shared().states.manage<navigation::DerniereDemandeFermeture>();
    const auto crochet = crochet_fenetre(app);
    FenetreFactice fenetre;
    EXPECT_EQ(crochet(fenetre, WindowEvent::ThemeChanged), CloseDecision::Proceed);
    EXPECT_EQ(fenetre.title_bar_colours.size(), 1u);
    EXPECT_EQ(app.state<navigation::DerniereDemandeFermeture>().ms.load(), 0u);
}

} // namespace
