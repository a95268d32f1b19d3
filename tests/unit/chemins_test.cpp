// Path rules of both systems as string tables, and intake of a launch's
// arguments against a described Windows file system (chemins_posix_test.cpp:
// real POSIX files).

#include "case_name.hpp"
#include "files/reception.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace bramolet::fichiers;

namespace {

// Tests the path rules as pure text, so the Windows tables run on any system. The tables cover
// joining a path to a working directory, taking its final name and finding its extension, with
// Windows and POSIX cases kept apart where the rules differ. The last test puts these steps
// together: fichiers_des_arguments receives a Systeme made of a lookup function and the Windows
// rules, and must find its files in a map instead of on a disk.
struct CasJoindre {
    const char *repertoire, *chemin, *attendu;
    bool absolu; // is `chemin` itself absolute
};

// A case is named by its working directory and its path.
std::string nom_jointure(const testing::TestParamInfo<CasJoindre> &info) {
    return bramolet::support::case_name(info.index, std::string(info.param.repertoire) + "_" + info.param.chemin);
}

class JoindreWindows : public testing::TestWithParam<CasJoindre> {};
TEST_P(JoindreWindows, FollowsTheSystemRules) {
    const auto &c = GetParam();
    // Depends on the path alone; the working directory only matters for the join below.
    EXPECT_EQ(windows::absolu(c.chemin), c.absolu);
    EXPECT_EQ(windows::joindre(c.repertoire, c.chemin), c.attendu);
}
// Joining is textual: forward slashes and ".." stay as written, and an empty path leaves the
// directory with a trailing separator. "D:" with "a.pdf" gets no separator, because "D:\a.pdf"
// would mean the root of the drive instead of its current folder. The drive letters in "D:\Docs"
// and "d:a.pdf" match regardless of case, so that path does join.
INSTANTIATE_TEST_SUITE_P(
    Table, JoindreWindows,
    testing::Values(
        CasJoindre{"D:\\Docs", "a.pdf", "D:\\Docs\\a.pdf", false},
        CasJoindre{"D:\\Docs\\", "a.pdf", "D:\\Docs\\a.pdf", false},
        CasJoindre{"D:\\Docs", "sous\\b.pdf", "D:\\Docs\\sous\\b.pdf", false},
        CasJoindre{"D:\\Docs", "sous/b.pdf", "D:\\Docs\\sous/b.pdf", false},
        CasJoindre{"D:\\Docs", "C:\\dossier\\a.pdf", "C:\\dossier\\a.pdf", true},
        CasJoindre{"D:\\Docs", "C:/dossier/a.pdf", "C:/dossier/a.pdf", true},
        // A root without a drive keeps the working directory's drive or share.
        CasJoindre{"D:\\Docs", "\\dossier\\a.pdf", "D:\\dossier\\a.pdf", false},
        CasJoindre{"\\\\serveur\\partage\\Docs", "\\dossier\\a.pdf", "\\\\serveur\\partage\\dossier\\a.pdf", false},
        // A drive without a root: relative to that drive's own folder.
        CasJoindre{"C:\\Docs", "D:a.pdf", "D:a.pdf", false},
        CasJoindre{"D:\\Docs", "d:a.pdf", "D:\\Docs\\a.pdf", false},
        CasJoindre{"D:\\Docs", "\\\\serveur\\partage\\a.pdf", "\\\\serveur\\partage\\a.pdf", true},
        CasJoindre{"D:\\Docs", "//serveur/partage/a.pdf", "//serveur/partage/a.pdf", true},
        CasJoindre{"D:\\Docs", "\\\\?\\C:\\tres\\long\\a.pdf", "\\\\?\\C:\\tres\\long\\a.pdf", true},
        CasJoindre{"D:\\Docs", "\\\\?\\UNC\\serveur\\partage\\a.pdf", "\\\\?\\UNC\\serveur\\partage\\a.pdf", true},
        CasJoindre{"\\\\serveur\\partage", "a.pdf", "\\\\serveur\\partage\\a.pdf", false},
        CasJoindre{"D:", "a.pdf", "D:a.pdf", false}, CasJoindre{"D:\\Docs", "", "D:\\Docs\\", false},
        CasJoindre{"D:\\Docs", "..\\a.pdf", "D:\\Docs\\..\\a.pdf", false}),
    nom_jointure);

class JoindrePosix : public testing::TestWithParam<CasJoindre> {};
TEST_P(JoindrePosix, FollowsTheSystemRules) {
    const auto &c = GetParam();
    EXPECT_EQ(posix::absolu(c.chemin), c.absolu);
    EXPECT_EQ(posix::joindre(c.repertoire, c.chemin), c.attendu);
}
// Here a backslash or a drive letter is an ordinary character, so "C:\a.pdf" is a relative name
// and is joined like any other.
INSTANTIATE_TEST_SUITE_P(Table, JoindrePosix,
                         testing::Values(CasJoindre{"/home/u", "a.pdf", "/home/u/a.pdf", false},
                                         CasJoindre{"/home/u/", "a.pdf", "/home/u/a.pdf", false},
                                         CasJoindre{"/", "a.pdf", "/a.pdf", false},
                                         CasJoindre{"/home/u", "/tmp/a.pdf", "/tmp/a.pdf", true},
                                         CasJoindre{"/home/u", "C:\\a.pdf", "/home/u/C:\\a.pdf", false},
                                         CasJoindre{"/home/u", "", "/home/u/", false}),
                         nom_jointure);

struct CasComposant {
    const char *chemin;
    // Empty when the path ends in a root, a drive or "..", which name no file.
    std::optional<std::string_view> composant;
};

class ComposantWindows : public testing::TestWithParam<CasComposant> {};
TEST_P(ComposantWindows, IsTheFinalName) {
    EXPECT_EQ(windows::dernier_composant(GetParam().chemin), GetParam().composant);
}
// A trailing separator or "." is skipped, so "C:\Docs\." still gives "Docs". A share is a root,
// with or without the \\?\UNC prefix: "\\serveur\partage" has no final name, while "x.doc" below
// it has one.
INSTANTIATE_TEST_SUITE_P(Table, ComposantWindows,
                         testing::Values(CasComposant{"C:\\Docs\\a.pdf", "a.pdf"}, CasComposant{"C:a.pdf", "a.pdf"},
                                         CasComposant{"C:/Docs/b.pdf", "b.pdf"}, CasComposant{"C:\\Docs\\", "Docs"},
                                         CasComposant{"C:\\Docs\\.", "Docs"}, CasComposant{"C:\\", std::nullopt},
                                         CasComposant{"C:", std::nullopt}, CasComposant{"C:\\Docs\\..", std::nullopt},
                                         CasComposant{"\\\\serveur\\partage", std::nullopt},
                                         CasComposant{"\\\\serveur\\partage\\", std::nullopt},
                                         CasComposant{"\\\\serveur\\partage\\x.doc", "x.doc"},
                                         CasComposant{"\\\\?\\C:\\", std::nullopt},
                                         CasComposant{"\\\\?\\C:\\x.txt", "x.txt"},
                                         CasComposant{"\\\\?\\UNC\\serveur\\partage", std::nullopt}),
                         bramolet::support::NamedBy<&CasComposant::chemin>());

class ComposantPosix : public testing::TestWithParam<CasComposant> {};
TEST_P(ComposantPosix, IsTheFinalName) {
    EXPECT_EQ(posix::dernier_composant(GetParam().chemin), GetParam().composant);
}
// Only the slash separates here, so "a\b.pdf" comes back whole.
INSTANTIATE_TEST_SUITE_P(Table, ComposantPosix,
                         testing::Values(CasComposant{"/a/b.pdf", "b.pdf"}, CasComposant{"b.pdf", "b.pdf"},
                                         CasComposant{"/a/b/", "b"}, CasComposant{"/a/b/.", "b"},
                                         CasComposant{"/", std::nullopt}, CasComposant{"", std::nullopt},
                                         CasComposant{".", std::nullopt}, CasComposant{"/a/..", std::nullopt},
                                         CasComposant{"a\\b.pdf", "a\\b.pdf"}),
                         bramolet::support::NamedBy<&CasComposant::chemin>());

TEST(Extension, IsWhatFollowsTheLastDotOfANameThatDoesNotStartWithIt) {
    // An empty extension and none at all are different results: "note." gives "", while ".pdf"
    // gives an empty optional because its only dot comes first. ".." needs a case of its own,
    // since its last dot is not the first character and would otherwise give "".
    const std::map<std::string, std::optional<std::string_view>> table{
        {"rapport.pdf", "pdf"}, {"archive.tar.gz", "gz"}, {".pdf", std::nullopt}, {"note.", ""},
        {"sans", std::nullopt}, {"..", std::nullopt},     {"..pdf", "pdf"},       {"a.b.", ""}};
    for (const auto &[nom, attendu] : table)
        EXPECT_EQ(extension(nom), attendu) << nom;
}

TEST(Extension, LowercasedOnlyWhenPlainAscii) {
    EXPECT_EQ(extension_minuscule("/x/RAPPORT.PDF", regles_posix), "pdf");
    EXPECT_EQ(extension_minuscule("C:\\x\\Photo.JpEg", regles_windows), "jpeg");
    // U+212A KELVIN SIGN lowercases to "k"; still no accepted extension can
    // come of a non-ASCII one.
    EXPECT_EQ(extension_minuscule("/x/a.\xe2\x84\xaa", regles_posix), std::nullopt);
    EXPECT_EQ(extension_minuscule("/x/a.p\xc3\xa9", regles_posix), std::nullopt);
    // The stray byte makes the whole extension invalid; it must not be trimmed to leave "pdf".
    EXPECT_EQ(extension_minuscule("/x/a.pdf\xff", regles_posix), std::nullopt);
}

TEST(IntakeWindows, ResolvesAgainstTheLaterLaunchsDirectory) {
    // The keys are the exact strings the joining must produce; a different separator or letter
    // case would count as a missing file. The directory rows have the second field set and the
    // third clear, the reverse of the files.
    const std::map<std::string, bramolet::platform::FileInfo> fichiers{
        {"D:\\Docs\\a.pdf", {3, false, true}},
        {"D:\\dossier\\b.PDF", {3, false, true}},
        {"\\\\srv\\p\\c.xlsx", {3, false, true}},
        {"\\\\?\\C:\\long\\d.txt", {3, false, true}},
        {"E:e.png", {3, false, true}},
        {"D:\\Docs\\dossier.pdf", {0, true, false}},
        {"D:\\Docs\\", {0, true, false}},
    };
    // The function holds `fichiers` by reference, so the map must outlive `systeme`. An unknown
    // path gives an empty optional, as for a file that does not exist.
    Systeme systeme{[&](const Chemin &c) -> std::optional<bramolet::platform::FileInfo> {
                        auto i = fichiers.find(c);
                        if (i == fichiers.end()) return std::nullopt;
                        return i->second;
                    },
                    regles_windows};
    // The first entry is the program's own path and must not appear in the result. The empty
    // argument would join to "D:\Docs\", which the map lists as a directory.
    const std::vector<std::string> arguments{"C:\\Program Files\\Bramolet\\Bramolet.exe",
                                             "a.pdf",
                                             "\\dossier\\b.PDF",
                                             "\\\\srv\\p\\c.xlsx",
                                             "\\\\?\\C:\\long\\d.txt",
                                             "E:e.png",
                                             "dossier.pdf",
                                             "",
                                             "/x",
                                             "a.pdf"};
    // "\dossier\b.PDF" takes only the drive of "D:\Docs" and becomes "D:\dossier\b.PDF", whose
    // capitals are kept although the extension is matched in lower case. "E:e.png" is on another
    // drive and stays as given. Order and the repeated a.pdf are preserved.
    EXPECT_EQ(fichiers_des_arguments(arguments, "D:\\Docs", systeme),
              (std::vector<Chemin>{"D:\\Docs\\a.pdf", "D:\\dossier\\b.PDF", "\\\\srv\\p\\c.xlsx",
                                   "\\\\?\\C:\\long\\d.txt", "E:e.png", "D:\\Docs\\a.pdf"}));
}

} // namespace
