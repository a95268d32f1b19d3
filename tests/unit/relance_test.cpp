// The files a version hands to the next one through the data folder, where
// an installer's command line would cut them short: what is left, what the
// line then carries, and what the next start takes, on a disk in memory.

#include "fake_files.hpp"
#include "platform/single_instance.hpp"
#include "updates/relance.hpp"
#include "updates/updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace bramolet;
using namespace bramolet::mises_a_jour;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::filesystem::path donnees = std::filesystem::path("profil") / "Bramolet";
const std::filesystem::path programme = std::filesystem::path("Programmes") / "bramolet.exe";
const std::filesystem::path record = donnees / ".fichiers-a-rouvrir";

// Names as a deep synced folder gives them, quotes, spaces, a character
// outside the BMP and bytes that are no UTF-8 included: more than the 1024
// characters that an installer's line keeps.
std::vector<std::string> fichiers_longs() {
    std::vector<std::string> fichiers;
    const std::string dossier = "C:\\Users\\Émilie\\OneDrive - Société\\" + std::string(80, 'd') + "\\";
    for (int i = 0; i < 10; ++i)
        fichiers.push_back(dossier + "compte \"rendu\" " + std::to_string(i) + ".pdf");
    fichiers.push_back(dossier + "\xF0\x9F\x93\x84 fin\\.pdf");
    fichiers.push_back("/home/e/\xE9t\xE9.pdf");
    return fichiers;
}

TEST(Relance, LesFichiersLaissesReviennentEntiersUneSeuleFois) {
    support::FakeFiles disque;
    const auto fichiers = fichiers_longs();
    const auto laissee = laisser_fichiers_relance(disque, donnees, programme, fichiers);
    EXPECT_TRUE(laissee.laissee);
    EXPECT_THAT(laissee.sur_la_ligne, IsEmpty());
    ASSERT_TRUE(disque.has(record));

    const auto prise = prendre_fichiers_relance(disque, donnees);
    ASSERT_TRUE(prise);
    // As a later launch from nowhere: the program's path, then each file.
    EXPECT_EQ(prise->cwd, "");
    ASSERT_EQ(prise->args.size(), fichiers.size() + 1);
    EXPECT_EQ(prise->args.front(), programme.string());
    EXPECT_EQ(std::vector<std::string>(prise->args.begin() + 1, prise->args.end()), fichiers);
    EXPECT_FALSE(disque.has(record));
    EXPECT_FALSE(prendre_fichiers_relance(disque, donnees));
}

// When the record cannot be left, the line carries the files as before, and
// nothing lies in the data folder for a later start to open by surprise.
struct CasSurLaLigne {
    const char *nom;
    std::filesystem::path dossier;
    std::size_t ecritures_permises;
    std::vector<std::string> fichiers;
};

TEST(Relance, SansDossierOuSansDisqueLesFichiersRestentSurLaLigne) {
    const std::vector<std::string> un{"C:\\a b\\c.pdf"};
    // Over what one start reads back: 2 MiB of paths.
    const std::vector<std::string> enorme(2, std::string(1 << 20, 'x'));
    const CasSurLaLigne cas[] = {
        {"pas_de_dossier", {}, std::numeric_limits<std::size_t>::max(), un},
        {"disque_qui_refuse", donnees, 0, un},
        {"trop_pour_etre_relu", donnees, std::numeric_limits<std::size_t>::max(), enorme},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        support::FakeFiles disque;
        disque.writes_left = c.ecritures_permises;
        const auto laissee = laisser_fichiers_relance(disque, c.dossier, programme, c.fichiers);
        EXPECT_FALSE(laissee.laissee);
        EXPECT_EQ(laissee.sur_la_ligne, c.fichiers);
        EXPECT_TRUE(disque.files.empty());
    }
}

TEST(Relance, SansFichierRienNEstLaisseNiSurLaLigne) {
    support::FakeFiles disque;
    const auto laissee = laisser_fichiers_relance(disque, donnees, programme, {});
    EXPECT_FALSE(laissee.laissee);
    EXPECT_THAT(laissee.sur_la_ligne, IsEmpty());
    EXPECT_TRUE(disque.files.empty());
}

TEST(Relance, LInstalleurQuiNeDemarrePasRendLesFichiersACetteVersion) {
    support::FakeFiles disque;
    ASSERT_TRUE(laisser_fichiers_relance(disque, donnees, programme, {"a.pdf"}).laissee);
    reprendre_fichiers_relance(disque, donnees);
    EXPECT_FALSE(disque.has(record));
}

// What lies in its place and is no whole record is dropped, and goes too:
// the next start must not stumble on it again.
TEST(Relance, CeQuiNEstPasUnEnregistrementEntierEstEcarteEtRetire) {
    const std::string entier = platform::encode_launch_message("", {"bramolet.exe", "a.pdf"});
    const std::string cas[] = {"", "n'importe quoi", entier.substr(0, entier.size() - 1), entier + "x",
                               std::string(platform::max_launch_message_size + 1, '0')};
    for (const auto &octets : cas) {
        SCOPED_TRACE(octets.substr(0, 40));
        support::FakeFiles disque;
        disque.files[record] = octets;
        EXPECT_FALSE(prendre_fichiers_relance(disque, donnees));
        EXPECT_FALSE(disque.has(record));
    }
}

// Each start takes it before anything else of the update's, and hands it
// on as a later launch's files.
TEST(Relance, LeComposantDonneALArriveeCeQuiAEteLaisse) {
    auto disque = std::make_shared<support::FakeFiles>();
    ASSERT_TRUE(laisser_fichiers_relance(*disque, donnees, programme, {"C:\\a.pdf", "C:\\b.pdf"}).laissee);
    auto shared = std::make_shared<platform::AppShared>();
    shared->paths.data_dir = donnees;
    platform::App app(shared);
    std::vector<std::vector<std::string>> arrivees;
    std::vector<std::string> dossiers;
    ComposantMiseAJour composant("https://site/latest.json", "", nullptr, {}, disque,
                                 [&](platform::App &, std::vector<std::string> arguments, std::string dossier) {
                                     arrivees.push_back(std::move(arguments));
                                     dossiers.push_back(std::move(dossier));
                                 });
    ASSERT_TRUE(composant.on_prepare(app));
    ASSERT_EQ(arrivees.size(), 1u);
    EXPECT_THAT(arrivees[0], ElementsAre(programme.string(), "C:\\a.pdf", "C:\\b.pdf"));
    EXPECT_THAT(dossiers, ElementsAre(""));
    EXPECT_FALSE(disque->has(record));
    // The next start finds nothing.
    ASSERT_TRUE(composant.on_prepare(app));
    EXPECT_EQ(arrivees.size(), 1u);
}

} // namespace
