// One instance at a time, with the real binary as the later launch: its
// message reaches the running instance intact, and nothing it or a dead
// instance leaves behind blocks the next start.

#include "moteur.hpp"

#include "files/reception.hpp"
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace bramolet;
using namespace bramolet::essais;
using namespace std::chrono_literals;

namespace {

struct Recu {
    std::vector<std::string> arguments;
    std::string repertoire;
};

struct Instance {
    std::shared_ptr<std::vector<Recu>> recus = std::make_shared<std::vector<Recu>>();
    Moteur m;

    Instance()
        : m(1920, 1080,
            {std::make_shared<platform::SingleInstance>(
                platform::LaunchInfo{{"bramolet"}, "/"},
                [r = recus](platform::App &, std::vector<std::string> a, std::string d) {
                    r->push_back({std::move(a), std::move(d)});
                })}) {}

    std::map<std::string, std::string> env() { return environnement(m.affichage.nom(), m.maison.chemin()); }
    std::filesystem::path socket() { return m.maison.chemin() / "execution/localhost.windows.sock"; }
};

std::string binaire() {
    return (dossier_construction() / "bramolet").string();
}

// A later launch ends once the running instance took its message, which
// the instance does on its UI thread: this test's loop turns meanwhile.
std::optional<int> fin_du_lancement(Moteur &m, Processus &lancement, int delai_ms = 30000) {
    m.jusqua([&] { return !lancement.vivant(); }, delai_ms);
    return lancement.attendre(std::chrono::milliseconds(0));
}

TEST(SecondLancement, HandsItsArgumentsOverAndEndsAtOnce) {
    Instance i;
    Dossier ailleurs;
    const auto repertoire = ailleurs.chemin() / "Dossier été";
    std::filesystem::create_directories(repertoire);
    const std::vector<std::string> arguments{binaire(), "rapport annuel.pdf", "Économie/ü 文.odt", "--option"};
    Processus second(arguments, i.env(), repertoire);
    // A second launch hands over and ends by itself, without a window or an
    // event loop of its own (which would never end). How fast it does so
    // depends on the machine's load: a generous bound here, not a speed figure.
    auto statut = fin_du_lancement(i.m, second);
    ASSERT_TRUE(statut) << "the second launch did not end by itself";
    EXPECT_EQ(*statut, 0);
    ASSERT_TRUE(i.m.jusqua([&] { return !i.recus->empty(); }, 20000));
    ASSERT_EQ(i.recus->size(), 1u);
    EXPECT_EQ((*i.recus)[0].arguments, arguments);
    EXPECT_EQ((*i.recus)[0].repertoire, repertoire.string());
}

TEST(PremierLancement, AFirstInstanceKilledHardDoesNotBlockTheNext) {
    Affichage affichage;
    Dossier maison;
    const auto env = environnement(affichage.nom(), maison.chemin());
    {
        Processus premier({binaire()}, env);
        ASSERT_TRUE(chercher_fenetre(affichage.nom(), "Bramolet", 20s));
        premier.tuer(SIGKILL);
        premier.attendre(5s);
    }
    ASSERT_TRUE(patienter([&] { return !chercher_fenetre(affichage.nom(), "Bramolet", 100ms); }, 5s));
    Processus suivant({binaire()}, env);
    ASSERT_TRUE(chercher_fenetre(affichage.nom(), "Bramolet", 20s)) << "the next launch did not become first";
    EXPECT_TRUE(suivant.vivant());
    // And that one is the running instance for the launch after it.
    Processus troisieme({binaire()}, env);
    EXPECT_EQ(troisieme.attendre(30s), std::optional<int>(0));
}

} // namespace
