// The site's permissions: who is asked, what is remembered, the file that
// keeps it, and the question the user reads.

#include "shell/permissions_site.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace bramolet::shell {
namespace {

using platform::PermissionKind;
using platform::PermissionRequest;

// Turns an address that does not parse into an exception, so a mistyped fixture can't pass for a
// refused request. For `site` below, built during static initialization, that exception ends the
// program before a test runs.
platform::Url url(std::string_view texte) {
    auto u = platform::parse_url(texte);
    if (!u) throw std::runtime_error("bad test address");
    return *u;
}

const platform::Url site = url("https://localhost:8443/");

// The two defaults stand for an engine that names neither the requester nor the frame. The
// document alone then decides, as in the `site` row.
PermissionRequest demande(PermissionKind genre, std::string_view document,
                          std::optional<std::string_view> demandeur = std::nullopt,
                          std::optional<bool> haut = std::nullopt) {
    PermissionRequest d{
        .kind = genre, .top_document = url(document), .requester = std::nullopt, .from_top_document = haut};
    if (demandeur) d.requester = url(*demandeur);
    return d;
}

// `attendue` is `Demander` or `Refuser` here: `Accorder` needs a remembered answer, and this suite
// gives none.
struct CasOrigine {
    const char *nom;
    PermissionRequest demande;
    Suite attendue;
};

class QuiEstDemande : public testing::TestWithParam<CasOrigine> {};

// The memories passed are empty, so the outcome rests on the addresses and the frame flag alone.
TEST_P(QuiEstDemande, OnlyTheSitesOwnTopDocumentIsAsked) {
    const Decision d = decider(GetParam().demande, site, {});
    EXPECT_EQ(d.suite, GetParam().attendue);
    if (d.suite == Suite::Demander) {
        EXPECT_EQ(d.origine, "https://localhost:8443");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Origines, QuiEstDemande,
    testing::Values(
        CasOrigine{"site", demande(PermissionKind::Microphone, "https://localhost:8443/page?x#y"), Suite::Demander},
        CasOrigine{"site_blob", demande(PermissionKind::Notifications, "blob:https://localhost:8443/0b1c-aa"),
                   Suite::Demander},
        CasOrigine{
            "site_named_as_asking",
            demande(PermissionKind::Geolocation, "https://localhost:8443/", "https://localhost:8443/autre", true),
            Suite::Demander},
        CasOrigine{"other_port", demande(PermissionKind::Camera, "https://localhost:8444/"), Suite::Refuser},
        CasOrigine{"plain_http", demande(PermissionKind::Camera, "http://localhost:8443/"), Suite::Refuser},
        CasOrigine{"subdomain", demande(PermissionKind::Camera, "https://compta.localhost:8443/"), Suite::Refuser},
        CasOrigine{"other_host", demande(PermissionKind::Camera, "https://127.0.0.1:8443/"), Suite::Refuser},
        CasOrigine{"shells_page", demande(PermissionKind::Notifications, "bramolet://localhost/index.html"),
                   Suite::Refuser},
        CasOrigine{"blank", demande(PermissionKind::Notifications, "about:blank"), Suite::Refuser},
        CasOrigine{"data", demande(PermissionKind::Notifications, "data:text/html,x"), Suite::Refuser},
        CasOrigine{"foreign_blob", demande(PermissionKind::Notifications, "blob:https://127.0.0.1:8443/0b1c"),
                   Suite::Refuser},
        CasOrigine{"frame_of_the_site",
                   demande(PermissionKind::Geolocation, "https://localhost:8443/", "https://localhost:8443/", false),
                   Suite::Refuser},
        CasOrigine{"foreign_requester",
                   demande(PermissionKind::Geolocation, "https://localhost:8443/", "https://127.0.0.1:8443/"),
                   Suite::Refuser},
        CasOrigine{"foreign_frame",
                   demande(PermissionKind::Geolocation, "https://localhost:8443/", "https://127.0.0.1:8443/", false),
                   Suite::Refuser}),
    [](const auto &info) { return std::string(info.param.nom); });

// `genre` is what the page requests and `reponses` is stored by `Droit`. The two don't match one
// to one: `CameraAndMicrophone` depends on both `Camera` and `Micro`.
struct CasSouvenir {
    const char *nom;
    std::map<Droit, bool> reponses; // remembered for the site
    PermissionKind genre;
    Suite attendue;
};

class CeQuiEstRetenu : public testing::TestWithParam<CasSouvenir> {};

TEST_P(CeQuiEstRetenu, AnAnswerGivenIsGivenAgain) {
    // The outer key is the origin as text, in the form `decider` returns in `origine`. The second
    // entry would change results if it leaked: `nothing_yet` would find the camera allowed instead
    // of asking, and `allowed` would find notifications refused.
    const Souvenirs souvenirs{
        {"https://localhost:8443", GetParam().reponses},
        // Another site's answers are not the site's.
        {"https://127.0.0.1:8443", {{Droit::Camera, true}, {Droit::Micro, true}, {Droit::Notifications, false}}}};
    EXPECT_EQ(decider(demande(GetParam().genre, "https://localhost:8443/"), site, souvenirs).suite,
              GetParam().attendue);
}

// For the pair, one refusal is enough to refuse, and both answers must be yes to grant. Camera yes
// with the microphone unanswered still asks; camera yes with the microphone no refuses without
// asking. In the other direction, answers given for both also settle a request for the microphone
// alone.
INSTANTIATE_TEST_SUITE_P(
    Reponses, CeQuiEstRetenu,
    testing::Values(
        CasSouvenir{"nothing_yet", {}, PermissionKind::Camera, Suite::Demander},
        CasSouvenir{"allowed", {{Droit::Notifications, true}}, PermissionKind::Notifications, Suite::Accorder},
        CasSouvenir{"refused", {{Droit::Notifications, false}}, PermissionKind::Notifications, Suite::Refuser},
        CasSouvenir{"another_kind_answered", {{Droit::Position, true}}, PermissionKind::ClipboardRead, Suite::Demander},
        CasSouvenir{"both_allowed",
                    {{Droit::Camera, true}, {Droit::Micro, true}},
                    PermissionKind::CameraAndMicrophone,
                    Suite::Accorder},
        CasSouvenir{
            "one_of_two_allowed", {{Droit::Camera, true}}, PermissionKind::CameraAndMicrophone, Suite::Demander},
        CasSouvenir{"one_of_two_refused",
                    {{Droit::Camera, true}, {Droit::Micro, false}},
                    PermissionKind::CameraAndMicrophone,
                    Suite::Refuser},
        CasSouvenir{"the_pair_answers_each",
                    {{Droit::Camera, true}, {Droit::Micro, true}},
                    PermissionKind::Microphone,
                    Suite::Accorder}),
    [](const auto &info) { return std::string(info.param.nom); });

// The user answers one question for two rights. The camera's earlier yes survives the no given to
// the pair, and only the missing `Micro` entry is written, as false.
TEST(PermissionsSite, AnswerToTwoKindsIsKeptForThoseNotAnsweredBefore) {
    Souvenirs s{{"https://localhost:8443", {{Droit::Camera, true}}}};
    retenir(s, "https://localhost:8443", PermissionKind::CameraAndMicrophone, false);
    EXPECT_EQ(s.at("https://localhost:8443"), (std::map<Droit, bool>{{Droit::Camera, true}, {Droit::Micro, false}}));
}

// All five rights appear, with both true and false among them, so a name that is written one way
// and read another breaks the round trip.
TEST(PermissionsSite, TheFileReadsBackWhatWasWritten) {
    const Souvenirs s{{"https://localhost:8443",
                       {{Droit::Notifications, true},
                        {Droit::Camera, false},
                        {Droit::Micro, true},
                        {Droit::Position, false},
                        {Droit::PressePapiers, true}}},
                      {"https://bramolet.fr", {{Droit::Notifications, false}}}};
    const std::string texte = ecrire_souvenirs(s);
    // The text is then compared as parsed JSON, which leaves indentation and key order free but
    // pins the names, `presse-papiers` with its hyphen included.
    EXPECT_EQ(lire_souvenirs(texte), s);
    // What a user who opens it reads: a site, then its answers by name.
    EXPECT_EQ(nlohmann::json::parse(texte), nlohmann::json::parse(R"({"https://bramolet.fr": {"notifications": false},
                                        "https://localhost:8443": {"notifications": true, "camera": false,
                                        "micro": true, "position": false, "presse-papiers": true}})"));
}

// Reading must not throw on unusable text: it gives an empty memory, and the user is simply asked
// again.
TEST(PermissionsSite, WhatIsNotAnAnswerIsForgotten) {
    // The row with `"micro": "oui"` and an unknown name expects an empty map: a site left without
    // a single valid answer is dropped whole, not kept with no answers.
    for (const char *texte : {"", "{", "garbage", "[]", "null", "42", "\"texte\"", "{\"https://localhost:8443\": 1}",
                              "{\"https://localhost:8443\": {\"micro\": \"oui\", \"inconnu\": true}}", "\xff\xfe{}"})
        EXPECT_TRUE(lire_souvenirs(texte).empty()) << texte;
    // The answers beside what is not one are kept.
    EXPECT_EQ(lire_souvenirs(R"({"https://localhost:8443": {"micro": true, "x": 1}, "y": [1]})"),
              (Souvenirs{{"https://localhost:8443", {{Droit::Micro, true}}}}));
}

// The microphone holds the opposite answer and the other site says yes in both rounds, so taking
// the wrong right shows in `allowed` and taking the wrong site shows in the count.
TEST(PermissionsSite, TheEngineLearnsTheSitesNotificationsAlone) {
    for (const bool oui : {true, false}) {
        const Souvenirs s{{"https://localhost:8443", {{Droit::Notifications, oui}, {Droit::Micro, !oui}}},
                          {"https://127.0.0.1:8443", {{Droit::Notifications, true}}}};
        const auto retenues = notifications_retenues(s, site);
        // Fatal, because `retenues[0]` is read next.
        ASSERT_EQ(retenues.size(), 1u);
        EXPECT_EQ(platform::origin_of(retenues[0].origin), "https://localhost:8443");
        EXPECT_EQ(retenues[0].allowed, oui);
    }
    // No answer must give no entry. An entry with `allowed` false would pass for a refusal the
    // user never gave.
    EXPECT_TRUE(notifications_retenues({{"https://localhost:8443", {{Droit::Micro, true}}}}, site).empty());
    EXPECT_TRUE(notifications_retenues({}, site).empty());
}

// The port is shown only when it is not the default of the scheme: 443 disappears for https, 8443
// stays.
TEST(PermissionsSite, TheSiteIsNamedAsTheUserKnowsIt) {
    EXPECT_EQ(nom_site(url("https://localhost:8443/")), "localhost:8443");
    EXPECT_EQ(nom_site(url("https://bramolet.fr/")), "bramolet.fr");
    EXPECT_EQ(nom_site(url("https://bramolet.fr:443/")), "bramolet.fr");
}

// The site name is passed in as `nom_site` would give it, port included, and the last argument is
// the label of the window that owns the dialog.
TEST(PermissionsSite, EachKindHasItsOwnQuestion) {
    const std::vector<std::pair<PermissionKind, std::string>> attendus{
        {PermissionKind::Notifications, "Le site localhost:8443 demande à vous envoyer des notifications."},
        {PermissionKind::Camera, "Le site localhost:8443 demande à utiliser votre caméra."},
        {PermissionKind::Microphone, "Le site localhost:8443 demande à utiliser votre micro."},
        {PermissionKind::CameraAndMicrophone, "Le site localhost:8443 demande à utiliser votre caméra et votre micro."},
        {PermissionKind::Geolocation, "Le site localhost:8443 demande à connaître votre position."},
        {PermissionKind::ClipboardRead, "Le site localhost:8443 demande à lire le contenu de votre presse-papiers."}};
    for (const auto &[genre, premiere_ligne] : attendus) {
        const auto d = question(genre, "localhost:8443", "principale");
        // The added line break makes the match cover the whole first line. What follows it in the
        // message is left free.
        EXPECT_TRUE(d.message.starts_with(premiere_ligne + "\n")) << d.message;
        EXPECT_EQ(d.title, "Bramolet");
        EXPECT_EQ(d.ok_label, "Autoriser");
        EXPECT_EQ(d.cancel_label, "Refuser");
        EXPECT_EQ(d.owner, "principale");
    }
}

// The store over a file held in memory, and a user who answers when the
// test says so.
struct Bureau {
    std::optional<std::string> fichier; // nullopt: no file
    // Never shortened, so its size counts the questions asked since the start, answered or not.
    std::vector<platform::MessageDialog> questions;
    // Callbacks of the questions still open, oldest first; `repondre` takes them out from the
    // front.
    std::vector<PermissionsSite::Reponse> en_suspens;
    std::vector<std::pair<int, bool>> reponses; // request number, answer given to the engine

    // The callbacks keep `this`, so the `Bureau` must stay in place and outlive the store; the
    // tests declare it first for that reason. Each call builds a new store over the same
    // `fichier`, which is how a second run is simulated.
    std::shared_ptr<PermissionsSite> permissions(bool avec_dialogues = true) {
        // Parses the text anew at each call and keeps no copy, so a test can change or remove
        // `fichier` under a living store.
        PermissionsSite::Acces acces{.lire = [this] { return fichier ? lire_souvenirs(*fichier) : Souvenirs{}; },
                                     .ecrire = [this](const Souvenirs &s) { fichier = ecrire_souvenirs(s); },
                                     .demander = {}};
        // Otherwise `demander` stays empty, which is how the store learns that no dialog can be
        // shown.
        if (avec_dialogues)
            acces.demander = [this](platform::MessageDialog d, PermissionsSite::Reponse r) {
                questions.push_back(std::move(d));
                en_suspens.push_back(std::move(r));
            };
        return std::make_shared<PermissionsSite>(site, std::move(acces), "principale");
    }
    // The number is captured with the answer, so `reponses` shows which request was answered and
    // in what order, including those answered later.
    void demander(PermissionsSite &p, int numero, PermissionKind genre,
                  std::string_view document = "https://localhost:8443/") {
        p.sur_demande(demande(genre, document), [this, numero](bool oui) { reponses.emplace_back(numero, oui); });
    }
    // Needs an open question, since `front()` on an empty vector is undefined. The callback is
    // moved out and erased before it runs, because it can raise the next question during the call
    // and push onto `en_suspens`. Called in place, it could be destroyed while running, if the
    // vector grows.
    void repondre(bool oui) {
        auto r = std::move(en_suspens.front());
        en_suspens.erase(en_suspens.begin());
        r(oui);
    }
};

// Runs for yes and for no: a refusal is remembered just as a grant is.
TEST(PermissionsSite, TheUsersAnswerReachesThePageAndIsNotAskedAgain) {
    for (const bool oui : {true, false}) {
        Bureau b;
        auto p = b.permissions();
        b.demander(*p, 1, PermissionKind::Microphone);
        // Fatal, because `repondre` needs a callback to take.
        ASSERT_EQ(b.questions.size(), 1u);
        EXPECT_TRUE(b.reponses.empty()); // nothing answered before the user does
        b.repondre(oui);
        EXPECT_EQ(b.reponses, (std::vector<std::pair<int, bool>>{{1, oui}}));
        b.demander(*p, 2, PermissionKind::Microphone);
        EXPECT_EQ(b.questions.size(), 1u);
        EXPECT_EQ(b.reponses.back(), std::make_pair(2, oui));
        // A later run reads the same file.
        auto suivante = b.permissions();
        // This store shares nothing with the first but `fichier`, so answer 3 can only come from
        // the written text.
        b.demander(*suivante, 3, PermissionKind::Microphone);
        EXPECT_EQ(b.questions.size(), 1u);
        EXPECT_EQ(b.reponses.back(), std::make_pair(3, oui));
    }
}

// The same store is kept after the file goes. The second question proves that it reads the file
// again for each request and does not rely on the yes it received earlier.
TEST(PermissionsSite, DeletingTheFileRevokesEverything) {
    Bureau b;
    auto p = b.permissions();
    b.demander(*p, 1, PermissionKind::Notifications);
    b.repondre(true);
    b.fichier.reset();
    b.demander(*p, 2, PermissionKind::Notifications);
    EXPECT_EQ(b.questions.size(), 2u);
}

// Both refusals arrive within the call, and `fichier` stays without a value: a refusal made by
// rule is not written as if the user had given it.
TEST(PermissionsSite, OthersAreRefusedWithoutAQuestionNorAMemory) {
    Bureau b;
    auto p = b.permissions();
    b.demander(*p, 1, PermissionKind::Geolocation, "https://127.0.0.1:8443/");
    b.demander(*p, 2, PermissionKind::Geolocation, "bramolet://localhost/index.html");
    EXPECT_TRUE(b.questions.empty());
    EXPECT_EQ(b.reponses, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));
    EXPECT_FALSE(b.fichier);
}

// Requests 2 and 3 wait behind the first question. The yes to the camera is stored before they are
// decided, so 2 is granted from memory, while 3 finds nothing stored and raises the second
// question. All of this happens inside `repondre(true)`.
TEST(PermissionsSite, OneQuestionAtATimeAndWhatWaitedIsDecidedAfterIt) {
    Bureau b;
    auto p = b.permissions();
    b.demander(*p, 1, PermissionKind::Camera);
    b.demander(*p, 2, PermissionKind::Camera);
    b.demander(*p, 3, PermissionKind::Geolocation);
    // Also guards `repondre` below, which needs an open question.
    ASSERT_EQ(b.questions.size(), 1u);
    b.repondre(true);
    // The second camera request needed no question; the position does.
    EXPECT_EQ(b.reponses, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
    ASSERT_EQ(b.questions.size(), 2u);
    EXPECT_NE(b.questions[1].message.find("position"), std::string::npos);
    b.repondre(false);
    EXPECT_EQ(b.reponses.back(), std::make_pair(3, false));
}

// The request comes from the site itself and would normally be asked, so the refusal is due to the
// absent dialogs. Nothing is written, which leaves the question open for a run that can show it.
TEST(PermissionsSite, WithoutDialogsNothingIsAllowedNorRemembered) {
    Bureau b;
    auto p = b.permissions(/*avec_dialogues=*/false);
    b.demander(*p, 1, PermissionKind::Notifications);
    EXPECT_EQ(b.reponses, (std::vector<std::pair<int, bool>>{{1, false}}));
    EXPECT_FALSE(b.fichier);
}

} // namespace
} // namespace bramolet::shell
