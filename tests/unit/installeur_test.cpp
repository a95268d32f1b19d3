// Handing a package over: recognition, zip contents, the Windows command
// lines, and the replacement of the running program on Linux.

#include "temp_dir.hpp"
#include "updates/installeur.hpp"

#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>
#include <iterator>

using namespace bramolet::mises_a_jour;

namespace {

const std::string elf = std::string("\x7F"
                                    "ELF\x02\x01\x01",
                                    7) +
                        std::string(100, 'e');
const std::string exe = "MZ" + std::string(100, 'x');
const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, 'm');

std::string lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

struct Entree {
    std::string nom;
    std::string contenu;
    bool lien = false;
};

std::string zip_de(const std::vector<Entree> &entrees) {
    TempDir dossier;
    const auto chemin = dossier.path() / "a.zip";
    int erreur = 0;
    zip_t *archive = zip_open(chemin.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erreur);
    EXPECT_NE(archive, nullptr);
    for (const auto &e : entrees) {
        zip_source_t *source = zip_source_buffer(archive, e.contenu.data(), e.contenu.size(), 0);
        const auto index = zip_file_add(archive, e.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << e.nom;
        if (e.lien) zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return lire(chemin);
}

TEST(Genre, ParLesPremiersOctets) {
    EXPECT_EQ(genre_paquet(exe), GenrePaquet::ExecutableWindows);
    EXPECT_EQ(genre_paquet(msi), GenrePaquet::Msi);
    EXPECT_EQ(genre_paquet(elf), GenrePaquet::Elf);
    EXPECT_EQ(genre_paquet(zip_de({{"a", "b"}})), GenrePaquet::Zip);
    EXPECT_EQ(genre_paquet("M"), GenrePaquet::Inconnu);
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
        if (c.attendu.starts_with('!')) {
            ASSERT_FALSE(resultat) << c.nom;
            EXPECT_EQ("!" + resultat.error().text, c.attendu) << c.nom;
        } else {
            ASSERT_TRUE(resultat) << c.nom << ": " << resultat.error().text;
            EXPECT_EQ(resultat->octets, c.attendu) << c.nom;
        }
    }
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
        EXPECT_EQ(argument_windows(argument), attendu) << argument;
}

TEST(LigneWindows, InstalleurNsis) {
    EXPECT_EQ(ligne_installeur_nsis({}), "/P /UPDATE /R /ARGS");
    EXPECT_EQ(ligne_installeur_nsis({"C:\\a b\\c.pdf", "x\"y"}), R"(/P /UPDATE /R /ARGS "C:\a b\c.pdf" "x\"y")");
}

TEST(LigneWindows, Msiexec) {
    EXPECT_EQ(
        ligne_msiexec("C:\\Temp\\bramolet-1\\bramolet-installer.msi", {}),
        R"(/i "C:\Temp\bramolet-1\bramolet-installer.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
    EXPECT_EQ(ligne_msiexec("C:\\t.msi", {"a b", "c"}),
              R"(/i "C:\t.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""a b"" ""c""")");
}

TEST(LigneWindows, NomsDeFichiers) {
    EXPECT_EQ(nom_fichier_installeur(GenrePaquet::ExecutableWindows), "bramolet-installer.exe");
    EXPECT_EQ(nom_fichier_installeur(GenrePaquet::Msi), "bramolet-installer.msi");
}

TEST(Remplacement, LeNouveauProgrammePrendLaPlaceDeLAncien) {
    TempDir dossier;
    const auto executable = dossier.path() / "bramolet";
    std::ofstream(executable) << "ancien";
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
    std::ofstream(victime) << "intacte";
    for (const char *nom : {".bramolet.mise-a-jour", "bramolet.XXXXXX", ".bramolet.new", "bramolet.tmp"})
        std::filesystem::create_symlink(victime, dossier.path() / nom);

    ASSERT_TRUE(remplacer_executable(executable, elf));
    EXPECT_EQ(lire(victime), "intacte");
    EXPECT_FALSE(std::filesystem::is_symlink(executable));
    EXPECT_EQ(lire(executable), elf);
    const auto droits = std::filesystem::status(executable).permissions();
    EXPECT_EQ(droits & std::filesystem::perms::all, std::filesystem::perms(0755));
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
