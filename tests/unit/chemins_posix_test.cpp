// Intake of a launch's arguments against real files of a POSIX system:
// links, pipes, the working directory.

#include "files/reception.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace bramolet::fichiers;

namespace {

// Intake against real files.
class Intake : public testing::Test {
protected:
    // Must stay declared before `d`, which is initialized from it. GoogleTest builds a new fixture
    // for each test, so each has its own folder.
    TempDir dossier;
    std::string d = dossier.path().string();

    void SetUp() override {
        for (const char *nom : {"a.pdf", "RAPPORT.PDF", "archive.tar.gz", "raccourci.lnk", "photo.gif", ".pdf", "note.",
                                "-liste.csv", "b.docx", "c.jpeg", "d.txt", "e.xlsm", "f.heic"})
            std::ofstream(dossier.path() / nom) << "x";
        std::filesystem::create_directory(dossier.path() / "dossier.pdf");
        std::filesystem::create_symlink(dossier.path() / "a.pdf", dossier.path() / "lien.pdf");
        // The target does not exist, so this link must be dropped although its own name has an
        // accepted extension.
        std::filesystem::create_symlink(dossier.path() / "absent.pdf", dossier.path() / "casse.pdf");
    }
    std::vector<Chemin> garder(std::vector<std::string> arguments, std::optional<std::string_view> repertoire) {
        // Takes the place of the program name, which comes first in a launch's arguments.
        arguments.insert(arguments.begin(), "/usr/bin/bramolet");
        return fichiers_des_arguments(arguments, repertoire);
    }
};

TEST_F(Intake, KeepsExistingFilesWithAnAcceptedExtensionInOrder) {
    // lien.pdf is kept under its own path, not its target's, and a.pdf given twice comes out
    // twice.
    EXPECT_EQ(garder({"RAPPORT.PDF", "archive.tar.gz", "raccourci.lnk", "photo.gif", ".pdf", "note.", "dossier.pdf",
                      "-x", "--debug", "-", "-liste.csv", "", "absent.pdf", "casse.pdf", "lien.pdf", "a.pdf", "a.pdf"},
                     d),
              (std::vector<Chemin>{d + "/RAPPORT.PDF", d + "/lien.pdf", d + "/a.pdf", d + "/a.pdf"}));
}

TEST_F(Intake, FiveFilesComeOutInTheirOrder) {
    // The relative names are looked up under /ailleurs, where they do not exist, so only the
    // absolute paths remain.
    EXPECT_EQ(garder({d + "/f.heic", "b.docx", d + "/e.xlsm", "d.txt", "c.jpeg"}, "/ailleurs"),
              (std::vector<Chemin>{d + "/f.heic", d + "/e.xlsm"}));
    EXPECT_EQ(garder({"f.heic", "b.docx", "e.xlsm", "d.txt", "c.jpeg"}, d),
              (std::vector<Chemin>{d + "/f.heic", d + "/b.docx", d + "/e.xlsm", d + "/d.txt", d + "/c.jpeg"}));
}

TEST_F(Intake, AnOptionLookingFileCountsByItsAbsolutePathOnly) {
    // The file does exist in the folder; its leading dash alone excludes the relative form.
    EXPECT_EQ(garder({"-liste.csv", d + "/-liste.csv"}, d), (std::vector<Chemin>{d + "/-liste.csv"}));
}

TEST_F(Intake, WithoutWorkingDirectoryPathsStayAsGiven) {
    const auto avant = std::filesystem::current_path();
    std::filesystem::current_path(dossier.path());
    const auto gardes = garder({"a.pdf", "./b.docx", "photo.gif"}, std::nullopt);
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary folder goes away.
    std::filesystem::current_path(avant);
    EXPECT_EQ(gardes, (std::vector<Chemin>{"a.pdf", "./b.docx"}));
}

TEST_F(Intake, AnEmptyWorkingDirectoryResolvesNothingRelative) {
    const auto avant = std::filesystem::current_path();
    std::filesystem::current_path(dossier.path());
    // a.pdf exists in the current directory, yet an empty string is not the same as no directory:
    // nothing falls back to the process's own.
    const auto gardes = garder({"a.pdf", d + "/b.docx"}, "");
    std::filesystem::current_path(avant);
    EXPECT_EQ(gardes, (std::vector<Chemin>{d + "/b.docx"}));
}

TEST_F(Intake, APipeOrADeviceNamedLikeADocumentPassesIntakeAndIsRefusedAtDelivery) {
    ASSERT_EQ(::mkfifo((d + "/tube.pdf").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dossier.path() / "nul.txt");
    // Only the delivery step refuses these.
    EXPECT_EQ(garder({"tube.pdf", "nul.txt"}, d), (std::vector<Chemin>{d + "/tube.pdf", d + "/nul.txt"}));
}

} // namespace
