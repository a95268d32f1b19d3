// The Linux update replacing the program file in place: renamed over the
// running program, never through a name made by someone else; and whether
// the program's user may do so where the program lies, asked beforehand.

#include "as_nobody.hpp"
#include "files.hpp"
#include "installeur_essai.hpp"
#include "platform/file.hpp"
#include "temp_dir.hpp"
#include "updates/installeur.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace bramolet::mises_a_jour;
using namespace bramolet::essais;
namespace platform = bramolet::platform;
namespace support = bramolet::support;

namespace {

TEST(Remplacement, LeNouveauProgrammePrendLaPlaceDeLAncien) {
    TempDir dossier;
    const auto executable = dossier.path() / "bramolet";
    std::ofstream(executable) << "ancien";
    std::filesystem::permissions(executable, std::filesystem::perms(0755));
    // A process that still has the old file open keeps reading the old bytes.
    std::ifstream ouvert(executable, std::ios::binary);

    ASSERT_TRUE(remplacer_executable(*platform::system_files(), executable, elf));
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

    ASSERT_TRUE(remplacer_executable(*platform::system_files(), executable, elf));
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
    ASSERT_TRUE(remplacer_executable(*platform::system_files(), executable, elf));
    EXPECT_EQ(std::filesystem::status(executable).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0755));
}

TEST(Remplacement, UnDossierOuLOnNePeutEcrireLeDit) {
    // Not even root may create files in /proc.
    const auto resultat = remplacer_executable(*platform::system_files(), "/proc/bramolet", elf);
    ASSERT_FALSE(resultat);
    EXPECT_TRUE(resultat.error().text.starts_with("the program's folder /proc cannot be written: "))
        << resultat.error().text;
    EXPECT_FALSE(remplacer_executable(*platform::system_files(), "", elf));
}

// ---------------------------------------------------------------------------
// Whether the program's user may replace it where it lies

// The user the check is made as: root may write anywhere, so a test run as
// root makes it as "nobody", in a child that gave its rights up.
uid_t utilisateur_du_programme() {
    return ::geteuid() == 0 ? bramolet::support::nobody : ::geteuid();
}

platform::Result<void> verifier_comme_utilisateur(const std::filesystem::path &programme) {
    if (::geteuid() != 0) return platform::check_replaceable(programme);
    const auto lu = bramolet::support::as_nobody([&] {
        const auto verifie = platform::check_replaceable(programme);
        return verifie ? std::string("oui") : "non:" + verifie.error().text;
    });
    if (!lu) return platform::fail("the child could not become nobody");
    if (*lu == "oui") return {};
    return platform::fail(lu->starts_with("non:") ? lu->substr(4) : "no answer: " + *lu);
}

enum class Proprietaire { Utilisateur, Racine };

struct CasRemplacement {
    const char *nom;
    Proprietaire dossier;
    unsigned mode_dossier;
    Proprietaire programme;
    bool immuable;
    std::optional<std::string> refus; // what the refusal says; nothing: allowed
};

std::ostream &operator<<(std::ostream &os, const CasRemplacement &c) {
    return os << c.nom;
}

class Remplacable : public ::testing::TestWithParam<CasRemplacement> {};

TEST_P(Remplacable, CommeLeDitLeSysteme) {
    const auto &c = GetParam();
    const bool racine = ::geteuid() == 0;
    if (!racine && (c.dossier == Proprietaire::Racine || c.programme == Proprietaire::Racine || c.immuable))
        GTEST_SKIP() << "giving a file to another user, or marking it, needs root";
    TempDir base;
    std::filesystem::permissions(base.path(), std::filesystem::perms(0755));
    const auto dossier = base.path() / "bin";
    const auto programme = dossier / "bramolet";
    std::filesystem::create_directory(dossier);
    std::ofstream(programme) << "programme";
    std::filesystem::permissions(programme, std::filesystem::perms(0755));
    const auto uid = [](Proprietaire p) { return p == Proprietaire::Racine ? uid_t{0} : utilisateur_du_programme(); };
    ASSERT_EQ(::chown(programme.c_str(), uid(c.programme), uid(c.programme)), 0);
    ASSERT_EQ(::chown(dossier.c_str(), uid(c.dossier), uid(c.dossier)), 0);
    ASSERT_EQ(::chmod(dossier.c_str(), c.mode_dossier), 0);
    // Marks that even root must take off before the folder can go.
    struct Marque {
        std::filesystem::path chemin;
        ~Marque() {
            if (chemin.empty()) return;
            const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
            int marques = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &marques) == 0) {
                marques &= ~FS_IMMUTABLE_FL;
                (void)::ioctl(fd, FS_IOC_SETFLAGS, &marques);
            }
            if (fd >= 0) ::close(fd);
        }
    } marque;
    if (c.immuable) {
        const int fd = ::open(programme.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int marques = 0;
        bool pose = ::ioctl(fd, FS_IOC_GETFLAGS, &marques) == 0;
        marques |= FS_IMMUTABLE_FL;
        pose = pose && ::ioctl(fd, FS_IOC_SETFLAGS, &marques) == 0;
        ::close(fd);
        if (!pose) GTEST_SKIP() << "this file system keeps no immutable mark";
        marque.chemin = programme;
    }

    const auto verifie = verifier_comme_utilisateur(programme);
    if (c.refus) {
        ASSERT_FALSE(verifie);
        EXPECT_NE(verifie.error().text.find(*c.refus), std::string::npos) << verifie.error().text;
    } else {
        EXPECT_TRUE(verifie) << verifie.error().text;
    }
    // Whatever the answer, the folder holds what it held.
    EXPECT_EQ(support::file_names(dossier), std::vector<std::string>{"bramolet"});
    EXPECT_EQ(lire(programme), "programme");
}

INSTANTIATE_TEST_SUITE_P(
    Cas, Remplacable,
    ::testing::Values(
        CasRemplacement{"dossier_a_soi", Proprietaire::Utilisateur, 0755, Proprietaire::Utilisateur, false, {}},
        CasRemplacement{"dossier_a_soi_en_lecture_seule", Proprietaire::Utilisateur, 0555, Proprietaire::Utilisateur,
                        false, "cannot be written: mkostemp: "},
        // Where the system's packages put programs (/usr/bin).
        CasRemplacement{"dossier_du_systeme", Proprietaire::Racine, 0755, Proprietaire::Racine, false,
                        "cannot be written: mkostemp: "},
        // A folder that everyone may write but where each file is its
        // owner's (as /tmp): new files can be made and renamed there, but
        // not over another user's program.
        CasRemplacement{"dossier_partage_programme_d_un_autre", Proprietaire::Racine, 01777, Proprietaire::Racine,
                        false, "another user's file"},
        CasRemplacement{
            "dossier_partage_programme_a_soi", Proprietaire::Racine, 01777, Proprietaire::Utilisateur, false, {}},
        CasRemplacement{"programme_immuable", Proprietaire::Utilisateur, 0755, Proprietaire::Utilisateur, true,
                        "marked immutable or append-only"}),
    [](const auto &info) { return std::string(info.param.nom); });

TEST(ProgrammeRemplacable, UnProgrammeQuiNExistePasNeSeRemplacePas) {
    TempDir dossier;
    const auto verifie = platform::check_replaceable(dossier.path() / "absent");
    ASSERT_FALSE(verifie);
    EXPECT_NE(verifie.error().text.find("absent"), std::string::npos) << verifie.error().text;
    EXPECT_TRUE(support::file_names(dossier.path()).empty());
}

} // namespace
