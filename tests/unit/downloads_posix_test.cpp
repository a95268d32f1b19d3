// Where the shell saves a download, by POSIX paths: the folder, the folder
// the program's hook asks for, and a symbolic link in the way.

#include "platform/downloads.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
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
    fs::create_symlink(dossier.path() / "ailleurs" / "cible2", dossier.path() / ".notes (1).txt.part");
    auto r = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->final_path, dossier.path() / "notes (1).txt");
    EXPECT_EQ(r->partial_path, dossier.path() / ".notes (1).txt.1.part");
    EXPECT_FALSE(fs::exists(dossier.path() / "ailleurs"));
}

} // namespace
