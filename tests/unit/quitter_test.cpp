// Closing the main window: ask the page once, close at once on a quick second
// request, never leave the user stuck.

#include "navigation/quitter.hpp"

#include "configuration_generee.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bramolet;
using platform::CloseDecision;
using platform::Result;
using platform::WindowEvent;

// A window whose only working operations are its label and script evaluation.
class FenetreFactice : public platform::Window {
public:
    std::string label() const override { return "principale"; }
    Result<void> evaluate(const std::string &script) override {
        scripts.push_back(script);
        if (evaluation_echoue) return platform::fail("évaluation impossible");
        return {};
    }
    Result<platform::PhysicalSize> outer_size() override { return platform::fail("factice"); }
    Result<platform::PhysicalSize> inner_size() override { return platform::fail("factice"); }
    Result<platform::PhysicalPosition> outer_position() override { return platform::fail("factice"); }
    Result<std::optional<platform::Screen>> current_screen() override { return platform::fail("factice"); }
    Result<std::vector<platform::Screen>> screens() override { return platform::fail("factice"); }
    Result<void> set_size(platform::LogicalSize) override { return platform::fail("factice"); }
    Result<void> set_position(platform::PhysicalPosition) override { return platform::fail("factice"); }
    Result<void> center() override { return platform::fail("factice"); }
    Result<platform::Theme> theme() override { return platform::fail("factice"); }
    Result<void> set_background(platform::Rgba) override { return platform::fail("factice"); }
    Result<void> set_webview_background(platform::Rgba) override { return platform::fail("factice"); }
    Result<void> set_title_bar_colours(platform::Rgba, platform::Rgba) override { return platform::fail("factice"); }
    Result<void> set_title(const std::string &) override { return platform::fail("factice"); }
    Result<std::string> title() override { return platform::fail("factice"); }
    Result<bool> is_maximized() override { return platform::fail("factice"); }
    Result<void> set_maximized(bool) override { return platform::fail("factice"); }
    Result<bool> is_fullscreen() override { return platform::fail("factice"); }
    Result<void> set_fullscreen(bool) override { return platform::fail("factice"); }
    Result<bool> is_visible() override { return platform::fail("factice"); }
    Result<bool> is_decorated() override { return platform::fail("factice"); }
    Result<void> set_decorated(bool) override { return platform::fail("factice"); }
    Result<void> bring_forward() override { return platform::fail("factice"); }
    Result<void> close() override { return platform::fail("factice"); }
    Result<void> on_window_event(std::function<CloseDecision(Window &, WindowEvent)>) override {
        return platform::fail("factice");
    }

    std::vector<std::string> scripts;
    bool evaluation_echoue = false;
};

constexpr std::uint64_t depart = 1'700'000'000'000; // an ordinary wall-clock time

struct Banc {
    std::shared_ptr<FenetreFactice> fenetre = std::make_shared<FenetreFactice>();
    bool fenetre_presente = true;
    std::vector<std::string> labels_cherches;
    int couleurs_appliquees = 0;
    platform::Window *fenetre_coloree = nullptr;
    std::uint64_t heure = depart;
    std::atomic<std::uint64_t> derniere{0};

    navigation::Fermeture fermeture{
        .trouver_fenetre = [this](std::string_view label) -> std::shared_ptr<platform::Window> {
            labels_cherches.emplace_back(label);
            return fenetre_presente ? fenetre : nullptr;
        },
        .appliquer_couleurs_barre =
            [this](platform::Window &w) {
                ++couleurs_appliquees;
                fenetre_coloree = &w;
            },
        .horloge = [this] { return heure; },
        .derniere_demande = derniere,
    };

    CloseDecision fermer_a(std::uint64_t instant) {
        heure = instant;
        return navigation::sur_evenement_fenetre(*fenetre, WindowEvent::CloseRequested, fermeture);
    }
};

TEST(ScriptQuitter, TexteExactAvecLOrigineDuSite) {
    EXPECT_EQ(navigation::script_quitter(),
              "(window.bramoletPeutQuitter ? window.bramoletPeutQuitter() : Promise.resolve(true))"
              ".then(function(ok){ if (ok) { location.href = '" +
                  std::string(configuration::origine_site) + "__quitter'; } });");
}

TEST(SurEvenementFenetre, LaPremiereDemandeInterrogeLaPage) {
    Banc banc;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
    EXPECT_EQ(banc.fenetre->scripts, std::vector<std::string>{navigation::script_quitter()});
    EXPECT_EQ(banc.labels_cherches, std::vector<std::string>{"principale"});
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(SurEvenementFenetre, SelonLeTempsDepuisLaDemandePrecedente) {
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
        EXPECT_EQ(banc.fenetre->scripts.size(), questions);
        EXPECT_EQ(banc.derniere.load(), depart + c.ecart_ms);
    }
}

TEST(SurEvenementFenetre, ChaqueDemandeEnregistreSonHeure) {
    Banc banc;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
    EXPECT_EQ(banc.fermer_a(depart + 3000), CloseDecision::Proceed);
    // 6 s after the question but only 3 s after the previous request.
    EXPECT_EQ(banc.fermer_a(depart + 6000), CloseDecision::Proceed);
    EXPECT_EQ(banc.fermer_a(depart + 10'500), CloseDecision::Prevent);
    EXPECT_EQ(banc.fenetre->scripts.size(), 2u);
}

TEST(SurEvenementFenetre, HorlogeReculeeFermeSansDemander) {
    Banc banc;
    banc.derniere = depart + 60'000;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Proceed);
    EXPECT_TRUE(banc.fenetre->scripts.empty());
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(SurEvenementFenetre, LEcartSeMesureALaSecondeLecture) {
    Banc banc;
    banc.derniere = depart;
    // First read (stored) 3999 ms after, second read 4001 ms after.
    std::vector<std::uint64_t> lectures = {depart + 3999, depart + 4001};
    banc.fermeture.horloge = [&] {
        auto t = lectures.front();
        if (lectures.size() > 1) lectures.erase(lectures.begin());
        return t;
    };
    EXPECT_EQ(navigation::sur_evenement_fenetre(*banc.fenetre, WindowEvent::CloseRequested, banc.fermeture),
              CloseDecision::Prevent);
    EXPECT_EQ(banc.derniere.load(), depart + 3999);
}

TEST(SurEvenementFenetre, EvaluationImpossibleFerme) {
    Banc banc;
    banc.fenetre->evaluation_echoue = true;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Proceed);
    EXPECT_EQ(banc.fenetre->scripts.size(), 1u);
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(SurEvenementFenetre, FenetreIntrouvableFerme) {
    Banc banc;
    banc.fenetre_presente = false;
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Proceed);
    EXPECT_TRUE(banc.fenetre->scripts.empty());
    EXPECT_EQ(banc.derniere.load(), depart);
}

TEST(SurEvenementFenetre, ChangementDeThemeRecolorieLaBarre) {
    Banc banc;
    EXPECT_EQ(navigation::sur_evenement_fenetre(*banc.fenetre, WindowEvent::ThemeChanged, banc.fermeture),
              CloseDecision::Proceed);
    EXPECT_EQ(banc.couleurs_appliquees, 1);
    EXPECT_EQ(banc.fenetre_coloree, banc.fenetre.get());
    EXPECT_TRUE(banc.fenetre->scripts.empty());
    EXPECT_EQ(banc.derniere.load(), 0u);
    // A theme change does not count as a close request.
    EXPECT_EQ(banc.fermer_a(depart), CloseDecision::Prevent);
}

TEST(Horloge, MillisecondesDepuisLEpoque) {
    using namespace std::chrono;
    const auto avant = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto lue = navigation::maintenant_ms();
    const auto apres = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(lue, static_cast<std::uint64_t>(avant));
    EXPECT_LE(lue, static_cast<std::uint64_t>(apres));
}

TEST(Horloge, LaFermetureParDefautUtiliseLEtatDuProcessus) {
    navigation::Fermeture fermeture;
    EXPECT_EQ(&fermeture.derniere_demande, &navigation::derniere_demande_fermeture);
    auto *horloge = fermeture.horloge.target<std::uint64_t (*)()>();
    ASSERT_NE(horloge, nullptr);
    EXPECT_EQ(*horloge, &navigation::maintenant_ms);
    EXPECT_EQ(navigation::derniere_demande_fermeture.load(), 0u);
}

} // namespace
