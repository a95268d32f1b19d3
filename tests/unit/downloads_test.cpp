// Where the shell saves a download: the name reduced to a plain file name, a
// free name when it is taken, and the files held on disk
// (downloads_posix_test.cpp: the folder, by POSIX paths, and links).

#include "case_name.hpp"
#include "files.hpp"
#include "platform/downloads.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace bramolet::platform;
namespace fs = std::filesystem;

// One suggested name and the plain name expected from it; the first field only labels the case in
// the test report.
struct CasNom {
    const char *nom;
    std::string suggere;
    std::string attendu;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream &operator<<(std::ostream &os, const CasNom &c) {
    return os << c.nom;
}

class NomSimple : public testing::TestWithParam<CasNom> {};

TEST_P(NomSimple, ReduitLeNomSuggere) {
    EXPECT_EQ(plain_file_name(GetParam().suggere), GetParam().attendu);
}

// 250 one-byte letters, past the 200 bytes at which the cases below expect a name to be cut.
const std::string long_radical(250, 'a');

// Used with "é", which takes two bytes in UTF-8, to place the cut in the middle of a character.
std::string repete(const std::string &motif, int fois) {
    std::string s;
    for (int i = 0; i < fois; ++i)
        s += motif;
    return s;
}

// The limit is 200 bytes, extension included: 196 letters and ".pdf" make 200. In the last case
// "a" and 99 "é" make 199 bytes, and one more "é" would make 201, so the name stops at 199 rather
// than on half a character. Each invalid byte becomes one "_", while control characters vanish.
// Device names count in either case and with an extension, but "console" merely begins like one.
// Some literals are split because a hex escape would swallow a following letter such as "b" or
// "f".
INSTANTIATE_TEST_SUITE_P(
    Noms, NomSimple,
    testing::Values(CasNom{"ordinaire", "facture.pdf", "facture.pdf"},
                    CasNom{"accents", "relevé été.pdf", "relevé été.pdf"},
                    CasNom{"dossier_posix", "../../.config/autostart/x.desktop", "x.desktop"},
                    CasNom{"dossier_absolu", "/etc/passwd", "passwd"},
                    CasNom{"dossier_windows", "..\\..\\Bureau\\lien.lnk", "lien.lnk"},
                    CasNom{"point_initial", ".bashrc", "bashrc"}, CasNom{"points_initiaux", "...profile", "profile"},
                    CasNom{"point_point", "..", "telechargement"}, CasNom{"vide", "", "telechargement"},
                    CasNom{"dossier_seul", "exports/", "telechargement"},
                    CasNom{"espaces_et_points_aux_bords", "  notes.txt . ", "notes.txt"},
                    CasNom{"controles", "no\ttes\n\r\x01\x7f.txt", "notes.txt"},
                    CasNom{"controles_c1",
                           "a\xc2\x85"
                           "b.txt",
                           "ab.txt"},
                    CasNom{"direction_du_texte",
                           "facture\xe2\x80\xae"
                           "fdp.exe",
                           "facturefdp.exe"},
                    CasNom{"isolats_de_direction",
                           "\xe2\x81\xa6"
                           "a\xe2\x81\xa9.txt",
                           "a.txt"},
                    CasNom{"que_des_controles", "\x01\x02", "telechargement"},
                    CasNom{"interdits_windows", "a:b<c>d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
                    CasNom{"flux_ntfs", "notes.txt:secret", "notes.txt_secret"},
                    CasNom{"octets_invalides",
                           "a\xff\xfe"
                           "b.txt",
                           "a__b.txt"},
                    CasNom{"utf8_tronque", "a\xc3", "a_"}, CasNom{"nom_de_peripherique", "CON.txt", "_CON.txt"},
                    CasNom{"peripherique_nu", "nul", "_nul"}, CasNom{"peripherique_numerote", "com1.log", "_com1.log"},
                    CasNom{"pas_un_peripherique", "console.txt", "console.txt"},
                    CasNom{"trop_long", long_radical + ".pdf", std::string(196, 'a') + ".pdf"},
                    CasNom{"trop_long_sans_extension", long_radical, std::string(200, 'a')},
                    CasNom{"trop_long_coupe_entre_caracteres", "a" + repete("é", 110), "a" + repete("é", 99)}),
    bramolet::support::NamedBy<&CasNom::nom>{});

// The number goes before the last dot only, so "archive.tar.gz" gives "archive.tar (1).gz"; a name
// without a dot takes it at the end.
TEST(NomNumerote, AlaManiereDuBureau) {
    struct Cas {
        std::string nom;
        unsigned numero;
        std::string attendu;
    };
    const std::vector<Cas> cas = {
        {"facture.pdf", 1, "facture (1).pdf"},       {"facture.pdf", 2, "facture (2).pdf"},
        {"archive.tar.gz", 1, "archive.tar (1).gz"}, {"notes", 3, "notes (3)"},
        {"telechargement", 1, "telechargement (1)"},
    };
    for (const auto &c : cas)
        EXPECT_EQ(numbered_name(c.nom, c.numero), c.attendu) << c.nom;
}

using bramolet::support::file_names;
using bramolet::support::read_file;
using bramolet::support::write_file;

// Two names are taken by files of the user's, so the first reservation gets number 2 and the
// second, made while the first is still open, number 3.
TEST(Reservation, PrendLePremierNomLibreSansJamaisRemplacer) {
    TempDir dossier;
    write_file(dossier.path() / "facture.pdf", "à moi");
    write_file(dossier.path() / "facture (1).pdf", "à moi aussi");
    auto r = reserve_download({dossier.path(), "facture.pdf"});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->final_path, dossier.path() / "facture (2).pdf");
    // The engine writes under the same name in a folder of its own beside it.
    EXPECT_EQ(r->partial_path, r->work_folder / "facture (2).pdf");
    // The work folder sits directly in the destination folder, so the finished file has only to
    // move up one level.
    EXPECT_EQ(r->work_folder.parent_path(), dossier.path());
    // A second download of the same name, before the first ends.
    auto r2 = reserve_download({dossier.path(), "facture.pdf"});
    ASSERT_TRUE(r2);
    // Number 2 is skipped although nothing has been downloaded yet: a reservation holds its name
    // on disk from the start.
    EXPECT_EQ(r2->final_path, dossier.path() / "facture (3).pdf");

    // The test plays the engine: it writes the content at the partial path, and complete_download
    // brings it to the final name.
    write_file(r->partial_path, "téléchargé");
    ASSERT_TRUE(complete_download(*r));
    EXPECT_EQ(read_file(dossier.path() / "facture (2).pdf"), "téléchargé");
    // Gives up the second reservation, so "facture (3).pdf" must be missing from the listing
    // below, as must both work folders. The listing is in byte order, where the space of "facture
    // (1).pdf" comes before the dot of "facture.pdf".
    abandon_download(*r2);
    EXPECT_EQ(read_file(dossier.path() / "facture.pdf"), "à moi");
    EXPECT_EQ(read_file(dossier.path() / "facture (1).pdf"), "à moi aussi");
    EXPECT_EQ(file_names(dossier.path()),
              (std::vector<std::string>{"facture (1).pdf", "facture (2).pdf", "facture.pdf"}));
}

// Abandoning takes away all three things a reservation leaves: the half-written file, its work
// folder and the file that holds the final name.
TEST(Reservation, UnEchecNeLaisseRien) {
    TempDir dossier;
    auto r = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r);
    write_file(r->partial_path, "moitié");
    abandon_download(*r);
    EXPECT_TRUE(fs::is_empty(dossier.path()));
}

// The engine writes an intermediate file beside its destination and renames
// it at the end: whatever it finished must be the file it wrote.
TEST(Reservation, CeQueLeMoteurATermineDoitEtreUnFichierOrdinaire) {
    TempDir dossier;
    auto r = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r);
    // A folder stands where the finished file should be. Completing must refuse it, and abandoning
    // must still be able to remove it.
    fs::create_directory(r->partial_path);
    EXPECT_FALSE(complete_download(*r));
    abandon_download(*r);
    EXPECT_TRUE(fs::is_empty(dossier.path()));
}

// The reserved name is no guarantee until the end: if something else has been written there
// meanwhile, completing fails and the content stays.
TEST(Reservation, NeRemplacePasCeQuiAPrisLaPlaceDuNomReserve) {
    TempDir dossier;
    auto r = reserve_download({dossier.path(), "notes.txt"});
    ASSERT_TRUE(r);
    write_file(r->partial_path, "téléchargé");
    write_file(r->final_path, "écrit entre-temps par l'utilisateur");
    EXPECT_FALSE(complete_download(*r));
    // Called after the failure, since a refused completion still leaves the work folder to clear.
    // It must spare the file at the final path, which is no longer the reservation's own.
    abandon_download(*r);
    EXPECT_EQ(read_file(dossier.path() / "notes.txt"), "écrit entre-temps par l'utilisateur");
    EXPECT_EQ(file_names(dossier.path()), std::vector<std::string>{"notes.txt"});
}

TEST(Reservation, CreeLeDossierManquant) {
    TempDir dossier;
    auto r = reserve_download({dossier.path() / "Téléchargements", "notes.txt"});
    ASSERT_TRUE(r);
    // The missing folder is made at the time of the reservation, and the final name is already a
    // regular file in it, before any byte is downloaded.
    EXPECT_TRUE(fs::is_regular_file(dossier.path() / "Téléchargements" / "notes.txt"));
}

TEST(Reservation, UnDossierImpossibleEstUnEchec) {
    TempDir dossier;
    // An ordinary file stands where the folder should be, so no folder can be made there; this
    // comes back as a failed result and not as an exception.
    write_file(dossier.path() / "fichier", "x");
    EXPECT_FALSE(reserve_download({dossier.path() / "fichier", "notes.txt"}));
}

} // namespace
