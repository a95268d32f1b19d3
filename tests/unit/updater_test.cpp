// The updater component over a scripted HTTP client: the requests it sends,
// the answers it accepts, the download's limits, and a verified package
// replacing a program file.

#include "signature_essai.hpp"
#include "updates/updater.hpp"

#include <gtest/gtest.h>

#include <deque>

using namespace bramolet;
using namespace bramolet::mises_a_jour;
using namespace bramolet::essais;
namespace http = bramolet::platform::http;

namespace {

struct Reponse {
    long statut = 200;
    std::string raison = "OK";
    std::optional<std::string> content_length = {};
    std::vector<std::string> morceaux = {};
    std::optional<std::string> erreur_reseau = {};
};

class ClientScripte final : public http::Client {
public:
    std::deque<Reponse> reponses;
    std::vector<http::Request> requetes;
    std::size_t morceaux_envoyes = 0;

    platform::Result<http::Response> get(const http::Request &requete, const http::Handlers &rappels) override {
        requetes.push_back(requete);
        if (reponses.empty()) return platform::fail("no answer");
        const Reponse r = reponses.front();
        reponses.pop_front();
        if (r.erreur_reseau) return platform::fail(*r.erreur_reseau);
        const http::Response entete{r.statut, r.raison, r.content_length};
        if (rappels.on_response)
            if (auto fait = rappels.on_response(entete); !fait) return std::unexpected(fait.error());
        for (const auto &m : r.morceaux) {
            ++morceaux_envoyes;
            if (auto fait = rappels.on_chunk(m); !fait) return std::unexpected(fait.error());
        }
        return entete;
    }
};

ReglagesMiseAJour reglages(std::string point = "https://site/telechargements/windows/latest.json") {
    return {std::move(point), "", "1.3.1", cible_linux, {}, TAILLE_MAXIMALE_PAQUET};
}

TEST(Verification, RequeteEtEnTetes) {
    auto client = std::make_shared<ClientScripte>();
    client->reponses.push_back({.statut = 204});
    const Updater updater(reglages(), client);
    const auto resultat = updater.chercher();
    ASSERT_TRUE(resultat);
    EXPECT_FALSE(*resultat);
    ASSERT_EQ(client->requetes.size(), 1u);
    EXPECT_EQ(client->requetes[0].url, "https://site/telechargements/windows/latest.json");
    EXPECT_EQ(client->requetes[0].accept, "application/json");
    EXPECT_EQ(client->requetes[0].user_agent, "bramolet-updater/1.3.1");
}

TEST(Verification, ReponsesDuPointDeMiseAJour) {
    const std::string manifeste = R"({"version":"1.4.0","url":"https://site/p","signature":"s"})";
    struct Cas {
        const char *nom;
        Reponse reponse;
        const char *attendu; // "erreur", "aucune", or the version
    } cas[] = {
        {"204", {.statut = 204}, "aucune"},
        {"200", {.statut = 200, .morceaux = {manifeste.substr(0, 10), manifeste.substr(10)}}, "1.4.0"},
        {"201", {.statut = 201, .morceaux = {manifeste}}, "1.4.0"},
        {"404", {.statut = 404, .raison = "Not Found", .morceaux = {manifeste}}, "erreur"},
        {"500", {.statut = 500, .morceaux = {manifeste}}, "erreur"},
        {"302_non_suivi", {.statut = 302}, "erreur"},
        {"manifeste_invalide", {.statut = 200, .morceaux = {"{"}}, "erreur"},
        {"reseau", {.erreur_reseau = "Could not resolve host"}, "erreur"},
        {"manifeste_trop_grand",
         {.statut = 200, .morceaux = {std::string(TAILLE_MAXIMALE_MANIFESTE + 1, ' ')}},
         "erreur"},
    };
    for (const auto &c : cas) {
        auto client = std::make_shared<ClientScripte>();
        client->reponses.push_back(c.reponse);
        const auto resultat = Updater(reglages(), client).chercher();
        const std::string vu = !resultat ? "erreur" : !*resultat ? "aucune" : (*resultat)->version;
        EXPECT_EQ(vu, c.attendu) << c.nom;
    }
}

TEST(Verification, VariablesDuPoint) {
    auto r = reglages();
    EXPECT_EQ(remplacer_variables("https://s/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}", r),
              "https://s/linux/x86_64/elf/1.3.1");
    EXPECT_EQ(remplacer_variables("https://s/%7B%7Bcurrent_version%7D%7D?t=%7b%7btarget%7d%7d&{{target}}", r),
              "https://s/1.3.1?t=linux&linux");
    EXPECT_EQ(remplacer_variables("https://s/{{autre}}/{target}", r), "https://s/{{autre}}/{target}");
}

mises_a_jour::MiseAJourDisponible disponible(std::string signature = "s") {
    return {"1.4.0", "https://site/paquet", std::move(signature), {}};
}

TEST(Telechargement, MorceauxEtTotal) {
    auto client = std::make_shared<ClientScripte>();
    client->reponses.push_back({.content_length = "+6", .morceaux = {"ab", "cd", "ef"}});
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> vus;
    const auto paquet = Updater(reglages(), client).telecharger(disponible(), [&](std::size_t n, auto total) {
        vus.emplace_back(n, total);
    });
    ASSERT_TRUE(paquet);
    EXPECT_EQ(*paquet, "abcdef");
    EXPECT_EQ(vus, (std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>>{{2, 6}, {2, 6}, {2, 6}}));
    EXPECT_EQ(client->requetes[0].url, "https://site/paquet");
    EXPECT_EQ(client->requetes[0].accept, "application/octet-stream");
    EXPECT_EQ(client->requetes[0].user_agent, "bramolet-updater/1.3.1");
}

TEST(Telechargement, ErreursEtLimites) {
    const std::string trop = "the package is larger than the limit of 1073741824 bytes";
    struct Cas {
        const char *nom;
        Reponse reponse;
        std::string erreur;
        std::size_t morceaux_lus;
    } cas[] = {
        {"404",
         {.statut = 404, .raison = "Not Found", .morceaux = {"x"}},
         "Download request failed with status: 404 Not Found",
         0},
        {"500_sans_raison",
         {.statut = 500, .raison = "", .morceaux = {"x"}},
         "Download request failed with status: 500",
         0},
        // Refused from the announced size, before a single byte is kept.
        {"annonce_trop_grand", {.content_length = "1073741825", .morceaux = {"x"}}, trop, 0},
        {"reseau", {.erreur_reseau = "Connection reset by peer"}, "Connection reset by peer", 0},
    };
    for (const auto &c : cas) {
        auto client = std::make_shared<ClientScripte>();
        client->reponses.push_back(c.reponse);
        const auto paquet = Updater(reglages(), client).telecharger(disponible(), {});
        ASSERT_FALSE(paquet) << c.nom;
        EXPECT_EQ(paquet.error().text, c.erreur) << c.nom;
        EXPECT_EQ(client->morceaux_envoyes, c.morceaux_lus) << c.nom;
    }
}

TEST(Telechargement, UnCorpsQuiDepasseLaLimiteSArreteLa) {
    auto client = std::make_shared<ClientScripte>();
    Reponse r{.content_length = "10"}; // a length that lies
    for (int i = 0; i < 20; ++i)
        r.morceaux.push_back(std::string(1000, 'x'));
    client->reponses.push_back(std::move(r));
    auto petite = reglages();
    petite.taille_maximale = 5000;
    const auto paquet = Updater(petite, client).telecharger(disponible(), {});
    ASSERT_FALSE(paquet);
    EXPECT_EQ(paquet.error().text, "the package is larger than the limit of 5000 bytes");
    EXPECT_EQ(client->morceaux_envoyes, 6u); // the sixth would pass the limit
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        signataire.creer_cle("cle");
        signataire.creer_cle("autre");
        programme = std::string("\x7F"
                                "ELF",
                                4) +
                    std::string(5000, 'n');
        ecrire_fichier(signataire.dossier() / "paquet", programme);
        executable = dossier.path() / "bramolet";
        ecrire_fichier(executable, "ancien");
    }
    Updater updater() {
        auto r = reglages();
        r.cle_publique = signataire.cle_publique("cle");
        r.executable = executable;
        return Updater(r, std::make_shared<ClientScripte>());
    }
    Signataire signataire;
    TempDir dossier;
    std::string programme;
    std::filesystem::path executable;
};

TEST_F(Installation, UnPaquetVerifieRemplaceLeProgramme) {
    const auto fait = updater().verifier_et_installer(
        disponible(signataire.signer(signataire.dossier() / "paquet", "-t 'version:1.4.0'")), programme);
    ASSERT_TRUE(fait) << fait.error().text;
    EXPECT_EQ(lire_fichier(executable), programme);
}

TEST_F(Installation, RienNEstEcritAvantQueLePaquetAitPasse) {
    const auto autre_cle = signataire.signer(signataire.dossier() / "paquet", "", "autre");
    const auto fait = updater().verifier_et_installer(disponible(autre_cle), programme);
    ASSERT_FALSE(fait);
    EXPECT_EQ(fait.error().text, "The signature was created with a different key than the one provided");
    EXPECT_EQ(lire_fichier(executable), "ancien");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.path()), {}), 1);
}

TEST_F(Installation, UnPaquetSigneQuiNEstPasUnProgrammeEstRefuse) {
    ecrire_fichier(signataire.dossier() / "texte", "#!/bin/sh\n");
    const auto fait =
        updater().verifier_et_installer(disponible(signataire.signer(signataire.dossier() / "texte")), "#!/bin/sh\n");
    ASSERT_FALSE(fait);
    EXPECT_EQ(fait.error().text, "invalid updater binary format");
    EXPECT_EQ(lire_fichier(executable), "ancien");
}

TEST(Composant, SansCleOuSansHttpsPasDUpdater) {
    Signataire signataire;
    signataire.creer_cle("cle");
    platform::Paths chemins;
    auto shared = std::make_shared<platform::AppShared>();
    shared->config.version = "1.3.1";
    const platform::App app(shared);
    EXPECT_FALSE(ComposantMiseAJour("https://site/latest.json", "").updater(app));
    EXPECT_FALSE(ComposantMiseAJour("https://site/latest.json", "pas une clé").updater(app));
    EXPECT_FALSE(ComposantMiseAJour("http://site/latest.json", signataire.cle_publique("cle")).updater(app));
    EXPECT_TRUE(ComposantMiseAJour("https://site/latest.json", signataire.cle_publique("cle")).updater(app));
}

} // namespace
