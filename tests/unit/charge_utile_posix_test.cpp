// The payload of files that only a POSIX system makes: a name that is not
// UTF-8, pipes and devices named like documents, a file its reader may not open.

#include "as_nobody.hpp"
#include "fichiers_essai.hpp"
#include "files/charge_utile.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace bramolet::fichiers;
using bramolet::essais::Fichiers;
using bramolet::essais::MiB;

namespace {

TEST_F(Fichiers, ANameThatIsNotUtf8IsDocument) {
    const std::string c = chemin("caf\xe9.pdf");
    std::ofstream(c) << "x";
    TourDeRemise tour;
    const auto fichier = preparer_fichier(c, tour);
    ASSERT_TRUE(fichier);
    EXPECT_EQ(record(fichier->script)["nom"], "document");
}

TEST_F(Fichiers, PipesAndDevicesAreUnreadableAtOnce) {
    ASSERT_EQ(::mkfifo(chemin("tube.pdf").c_str(), 0600), 0);
    std::filesystem::create_symlink(chemin("tube.pdf"), chemin("lien vers tube.docx"));
    std::filesystem::create_symlink("/dev/zero", chemin("zero.txt"));
    std::filesystem::create_directory(chemin("dossier.pdf"));
    TourDeRemise tour;
    // No writer ever opens the pipe: a blocking open or read would hang here.
    for (const char *nom : {"tube.pdf", "lien vers tube.docx", "zero.txt", "dossier.pdf"})
        EXPECT_FALSE(preparer_fichier(chemin(nom), tour)) << nom;
    const std::string i(TEXTE_ILLISIBLE);
    EXPECT_EQ(tour.refus,
              (std::vector<std::string>{"tube.pdf" + i, "lien vers tube.docx" + i, "zero.txt" + i, "dossier.pdf" + i}));
}

// What preparer_fichier makes of an unreadable 40 MiB file followed by a
// readable 30 MiB one, as a user who may not read the first.
std::vector<std::string> refus_sans_droits(const std::string &illisible, const std::string &lisible) {
    TourDeRemise tour;
    (void)preparer_fichier(illisible, tour);
    (void)preparer_fichier(lisible, tour);
    return tour.refus;
}

TEST_F(Fichiers, AnUnreadableFileStillCountsInTheTotal) {
    const std::string illisible = creer("verrouille.docx", 40 * MiB);
    const std::string lisible = creer("suite.pdf", 30 * MiB);
    std::filesystem::permissions(illisible, std::filesystem::perms::none);
    std::filesystem::permissions(dossier.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    std::filesystem::permissions(lisible, std::filesystem::perms::owner_all | std::filesystem::perms::others_read);
    const std::vector<std::string> attendus{"verrouille.docx" + std::string(TEXTE_ILLISIBLE), "suite.pdf"};
    if (::geteuid() != 0) {
        EXPECT_EQ(refus_sans_droits(illisible, lisible), attendus);
        return;
    }
    // Root reads everything: the check runs in a child that gave its rights up.
    const auto lu =
        bramolet::support::as_nobody([&] { return nlohmann::json(refus_sans_droits(illisible, lisible)).dump(); });
    ASSERT_TRUE(lu);
    EXPECT_EQ(nlohmann::json::parse(*lu).get<std::vector<std::string>>(), attendus);
}

} // namespace
