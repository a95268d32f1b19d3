// Where the shell saves a download, by POSIX paths: the folder, the folder
// the program's hook asks for, and a symbolic link in the way.

#include "platform/downloads.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace bramolet::platform;
namespace fs = std::filesystem;

TEST(DossierDesTelechargements, JamaisLeDossierPersonnelLuiMeme) {
    const fs::path maison = "/home/jeanne";
    EXPECT_EQ(download_folder(fs::path("/home/jeanne/Téléchargements"), maison), "/home/jeanne/Téléchargements");
    EXPECT_EQ(download_folder(std::nullopt, maison), "/home/jeanne/Downloads");
    EXPECT_EQ(download_folder(fs::path("/home/jeanne"), maison), "/home/jeanne/Downloads");
    EXPECT_EQ(download_folder(fs::path("/home/jeanne/"), maison), "/home/jeanne/Downloads");
    EXPECT_EQ(download_folder(fs::path("/home/jeanne/./"), maison), "/home/jeanne/Downloads");
    EXPECT_EQ(download_folder(fs::path("/home/x/../jeanne"), maison), "/home/jeanne/Downloads");
    EXPECT_EQ(download_folder(fs::path("relatif"), maison), "/home/jeanne/Downloads");
    EXPECT_EQ(download_folder(fs::path(""), maison), "/home/jeanne/Downloads");
}

TEST(DestinationVoulue, LeDossierDuCrochetEtToujoursUnNomSimple) {
    struct Cas {
        std::string voulu;
        std::string dossier, nom;
    };
    const fs::path dl = "/home/jeanne/Téléchargements";
    const std::vector<Cas> cas = {
        {"", dl, "facture.pdf"},
        {"autre.pdf", dl, "autre.pdf"},
        {"exports/autre.pdf", dl, "autre.pdf"},
        {"../../.bashrc", dl, "bashrc"},
        {"/srv/exports/autre.pdf", "/srv/exports", "autre.pdf"},
        {"/srv/exports/../x/.profile", "/srv/x", "profile"},
        {"/srv/exports/", "/srv/exports", "facture.pdf"},
    };
    for (const auto &c : cas) {
        const DownloadTarget t = download_target(dl, c.voulu, "../facture.pdf");
        EXPECT_EQ(t.folder, fs::path(c.dossier)) << c.voulu;
        EXPECT_EQ(t.name, c.nom) << c.voulu;
    }
}

TEST(Reservation, UnLienSymboliqueCompteCommeUnNomPris) {
    TempDir dossier;
    fs::create_symlink(dossier.path() / "ailleurs" / "cible", dossier.path() / "notes.txt");
    auto r = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->final_path, dossier.path() / "notes (1).txt");
    EXPECT_FALSE(fs::exists(dossier.path() / "ailleurs"));
}

// The engine's own intermediate file lives in a folder that nobody else can
// have prepared: a fresh one, the user's alone.
TEST(Reservation, LeMoteurEcritDansUnDossierPriveEtNeuf) {
    TempDir dossier;
    auto r1 = reserve_download({dossier.path(), "notes.txt"});
    auto r2 = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r1 && r2);
    EXPECT_NE(r1->work_folder, r2->work_folder);
    for (const auto &r : {*r1, *r2}) {
        EXPECT_EQ(r.work_folder.parent_path(), dossier.path());
        EXPECT_EQ(fs::status(r.work_folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(r.work_folder));
    }
    abandon_download(*r1);
    abandon_download(*r2);
}

// What the engine finished is a link (to a file of the user's): it is not
// moved into place, and what it points at is left as it was.
TEST(Reservation, UnLienAuLieuDuFichierTermineEstRefuse) {
    TempDir dossier;
    const fs::path precieux = dossier.path() / "précieux.txt";
    { std::ofstream(precieux) << "à garder"; }
    auto r = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r);
    fs::create_symlink(precieux, r->partial_path);
    EXPECT_FALSE(complete_download(*r));
    abandon_download(*r);
    EXPECT_EQ(fs::file_size(precieux), std::string("à garder").size());
    EXPECT_EQ(fs::symlink_status(dossier.path() / "notes.txt").type(), fs::file_type::not_found);
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier.path()), fs::directory_iterator()), 1);
}

} // namespace
