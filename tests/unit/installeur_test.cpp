// Handing a package over: recognition, zip contents, the Windows command
// lines, and the replacement of the running program on Linux.

#include "installeur_essai.hpp"
#include "platform/command_line.hpp"
#include "platform/downloads.hpp"
#include "platform/utf8.hpp"
#include "temp_dir.hpp"
#include "updates/installeur.hpp"

#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>
#include <iterator>

using namespace bramolet::mises_a_jour;
using namespace bramolet::essais;

namespace {

// Follows an update package from its bytes to its launch: the kind is read from the first bytes,
// the program is taken out of the package, and the Windows command line that starts it is built.
// Packages are plain byte strings, and zip_de makes the archives at run time from Entree values,
// so a table row can describe a whole archive. GenrePaquet links the steps: recognition yields it,
// extraction takes a list of accepted kinds, and the launch picks its program by it. The
// command-line tests compare text and start nothing.
struct Entree {
    std::string nom;
    std::string contenu;
    bool lien = false;
};

std::string zip_de(const std::vector<Entree> &entrees) {
    TempDir dossier;
    const auto chemin = dossier.path() / "a.zip";
    int erreur = 0;
    // libzip takes UTF-8 names on every system.
    zip_t *archive = zip_open(bramolet::platform::utf8_of(chemin).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erreur);
    EXPECT_NE(archive, nullptr);
    for (const auto &e : entrees) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only when the
        // archive is closed, so entrees must stay alive and unchanged until zip_close.
        zip_source_t *source = zip_source_buffer(archive, e.contenu.data(), e.contenu.size(), 0);
        const auto index = zip_file_add(archive, e.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << e.nom;
        // Unix modes sit in the upper 16 bits of the attributes: 0120777 is the symbolic link type
        // 0120000 with permissions 0777. The entry's contents are then the link's target.
        if (e.lien) zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    // Closing is what writes the file, so it must come before the bytes are read back.
    EXPECT_EQ(zip_close(archive), 0);
    return lire(chemin);
}

TEST(Genre, ParLesPremiersOctets) {
    EXPECT_EQ(genre_paquet(exe), GenrePaquet::ExecutableWindows);
    EXPECT_EQ(genre_paquet(msi), GenrePaquet::Msi);
    EXPECT_EQ(genre_paquet(elf), GenrePaquet::Elf);
    EXPECT_EQ(genre_paquet(zip_de({{"a", "b"}})), GenrePaquet::Zip);
    EXPECT_EQ(genre_paquet("M"), GenrePaquet::Inconnu);
    // The signature of an MSI file is eight bytes long, so seven of them must not be enough.
    EXPECT_EQ(genre_paquet(msi.substr(0, 7)), GenrePaquet::Inconnu);
    EXPECT_EQ(genre_paquet("#!/bin/sh\n"), GenrePaquet::Inconnu);
}

TEST(Extraction, LeProgrammeNuOuDansUneArchive) {
    const std::vector<GenrePaquet> linux{GenrePaquet::Elf};
    const std::vector<GenrePaquet> windows{GenrePaquet::ExecutableWindows, GenrePaquet::Msi};
    struct Cas {
        const char *nom;
        std::string paquet;
        std::vector<GenrePaquet> acceptes;
        std::string attendu; // the bytes, or "!" + the error text
    };
    // A ".." is refused as a whole path component, at the start or in the middle, but "a..b" is an
    // ordinary name. In zip_lien the link fails the whole archive, although a valid program
    // follows it.
    const Cas cas[] = {
        {"elf_nu", elf, linux, elf},
        {"exe_nu", exe, windows, exe},
        {"msi_nu", msi, windows, msi},
        {"exe_pour_linux", exe, linux, "!invalid updater binary format"},
        {"texte", "bonjour", linux, "!invalid updater binary format"},
        {"zip_avec_elf", zip_de({{"LISEZMOI", "texte"}, {"dossier/", ""}, {"dossier/bramolet", elf}}), linux, elf},
        {"zip_avec_msi", zip_de({{"bramolet.msi", msi}}), windows, msi},
        {"zip_sans_programme", zip_de({{"LISEZMOI", "texte"}}), linux,
         "!binary for the current target not found in the archive"},
        {"zip_point_point", zip_de({{"../bramolet", elf}}), linux, "!the archive holds an unsafe entry: ../bramolet"},
        {"zip_point_point_milieu", zip_de({{"a/../../b", elf}}), linux,
         "!the archive holds an unsafe entry: a/../../b"},
        {"zip_absolu", zip_de({{"/usr/bin/bramolet", elf}}), linux,
         "!the archive holds an unsafe entry: /usr/bin/bramolet"},
        {"zip_lien", zip_de({{"bramolet", "/usr/bin/bramolet", true}, {"vrai", elf}}), linux,
         "!the archive holds an unsafe entry: bramolet"},
        {"zip_point_point_dans_un_nom_permis", zip_de({{"a..b", elf}}), linux, elf},
    };
    for (const auto &c : cas) {
        const auto resultat = extraire_installeur(c.paquet, c.acceptes);
        // The mark cannot be confused with a payload, since each expected program begins with its
        // own format's signature.
        if (c.attendu.starts_with('!')) {
            ASSERT_FALSE(resultat) << c.nom;
            EXPECT_EQ("!" + resultat.error().text, c.attendu) << c.nom;
        } else {
            ASSERT_TRUE(resultat) << c.nom << ": " << resultat.error().text;
            EXPECT_EQ(resultat->octets, c.attendu) << c.nom;
        }
    }
    // The zip signature alone does not make an archive; only the failure is checked here, not its
    // text.
    EXPECT_FALSE(extraire_installeur("PK\x03\x04 pas vraiment une archive", linux));
}

// What CommandLineToArgvW reads back from each quoted argument.
TEST(LigneWindows, GuillemetsEtBarresObliques) {
    const std::pair<const char *, const char *> cas[] = {
        {"simple", R"("simple")"}, {"C:\\a b\\c.pdf", R"("C:\a b\c.pdf")"},
        {"x\"y", R"("x\"y")"},     {"fin\\", R"("fin\\")"},
        {"a\\\"b", R"("a\\\"b")"}, {"", R"("")"},
        {"é文", "\"é文\""},
    };
    for (const auto &[argument, attendu] : cas)
        EXPECT_EQ(bramolet::platform::quote_windows_argument(argument), attendu) << argument;
}

TEST(LigneWindows, InstalleurNsis) {
    EXPECT_EQ(ligne_installeur_nsis({}), "/P /UPDATE /R /ARGS");
    EXPECT_EQ(ligne_installeur_nsis({"C:\\a b\\c.pdf", "x\"y"}), R"(/P /UPDATE /R /ARGS "C:\a b\c.pdf" "x\"y")");
}

TEST(LigneWindows, Msiexec) {
    EXPECT_EQ(
        ligne_msiexec("C:\\Temp\\bramolet-1\\bramolet-installer.msi", {}),
        R"(/i "C:\Temp\bramolet-1\bramolet-installer.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
    // The property's value has its own outer quotes, so each quote inside is doubled: "a b"
    // becomes ""a b"", and with the outer quote the value starts with three.
    EXPECT_EQ(ligne_msiexec("C:\\t.msi", {"a b", "c"}),
              R"(/i "C:\t.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""a b"" ""c""")");
}

TEST(LigneWindows, LeNsisSeLanceLuiMemeEtLeMsiParMsiexec) {
    // A folder name outside ASCII reaches msiexec's command line as it is.
    const auto dossier = std::filesystem::path(u8"C:\\Temp\\bramolet-é");
    const auto nsis = lancement_installeur(GenrePaquet::ExecutableWindows, dossier / "bramolet-installer.exe", {"a b"});
    EXPECT_EQ(nsis.programme, dossier / "bramolet-installer.exe");
    EXPECT_EQ(nsis.parametres, R"(/P /UPDATE /R /ARGS "a b")");
    const auto msi = lancement_installeur(GenrePaquet::Msi, dossier / "bramolet-installer.msi", {"a b"});
    EXPECT_EQ(msi.programme, bramolet::platform::system_program("msiexec.exe"));
    // The separator that path joining inserts differs between systems, so the expected text takes
    // it from the library.
    EXPECT_EQ(msi.parametres,
              "/i \"C:\\Temp\\bramolet-é" +
                  std::string(1, static_cast<char>(std::filesystem::path::preferred_separator)) +
                  "bramolet-installer.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"\"a b\"\"\"");
}

TEST(LigneWindows, NomsDeFichiers) {
    EXPECT_EQ(nom_fichier_installeur(GenrePaquet::ExecutableWindows), "bramolet-installer.exe");
    EXPECT_EQ(nom_fichier_installeur(GenrePaquet::Msi), "bramolet-installer.msi");
}

} // namespace
