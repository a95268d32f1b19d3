// The Linux update replacing the program file in place: renamed over the
// running program, never through a name made by someone else.

#include "installeur_essai.hpp"
#include "temp_dir.hpp"
#include "updates/installeur.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace bramolet::mises_a_jour;
using namespace bramolet::essais;

namespace {

TEST(Remplacement, LeNouveauProgrammePrendLaPlaceDeLAncien) {
    TempDir dossier;
    const auto executable = dossier.path() / "bramolet";
    std::ofstream(executable) << "ancien";
    std::filesystem::permissions(executable, std::filesystem::perms(0755));
    // A process that still has the old file open keeps reading the old bytes.
    std::ifstream ouvert(executable, std::ios::binary);

    ASSERT_TRUE(remplacer_executable(executable, elf));
    EXPECT_EQ(lire(executable), elf);
    const auto droits = std::filesystem::status(executable).permissions();
    EXPECT_NE(droits & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.path()), {}), 1); // nothing left behind
    std::string ancien((std::istreambuf_iterator<char>(ouvert)), {});
    EXPECT_EQ(ancien, "ancien");
}

TEST(Remplacement, CeQuiEstDejaDansLeDossierNEstNiSuiviNiReutilise) {
    // Someone who can write in the program's folder plants links and files
    // under names a writer might pick; none of them is written through.
    TempDir dossier;
    const auto executable = dossier.path() / "bramolet";
    const auto victime = dossier.path() / "victime";
    std::ofstream(executable) << "ancien";
    std::filesystem::permissions(executable, std::filesystem::perms(0750));
    std::ofstream(victime) << "intacte";
    for (const char *nom : {".bramolet.mise-a-jour", "bramolet.XXXXXX", ".bramolet.new", "bramolet.tmp"})
        std::filesystem::create_symlink(victime, dossier.path() / nom);

    ASSERT_TRUE(remplacer_executable(executable, elf));
    EXPECT_EQ(lire(victime), "intacte");
    EXPECT_FALSE(std::filesystem::is_symlink(executable));
    EXPECT_EQ(lire(executable), elf);
    const auto droits = std::filesystem::status(executable).permissions();
    // The replaced program's rights are kept.
    EXPECT_EQ(droits & std::filesystem::perms::all, std::filesystem::perms(0750));
}

TEST(Remplacement, UnNouveauProgrammeEstLisibleEtExecutableParTous) {
    TempDir dossier;
    const auto executable = dossier.path() / "bramolet";
    ASSERT_TRUE(remplacer_executable(executable, elf));
    EXPECT_EQ(std::filesystem::status(executable).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0755));
}

TEST(Remplacement, UnDossierOuLOnNePeutEcrireLeDit) {
    // Not even root may create files in /proc.
    const auto resultat = remplacer_executable("/proc/bramolet", elf);
    ASSERT_FALSE(resultat);
    EXPECT_TRUE(resultat.error().text.starts_with("the program's folder /proc cannot be written: "))
        << resultat.error().text;
    EXPECT_FALSE(remplacer_executable("", elf));
}

} // namespace
