// The Windows hand-off: the verified installer is written into a new private
// folder and started through the system's shell. The installer here is a
// recording stand-in (faux_installeur.exe) that writes down the command line
// it was given; the system's temporary folder is the test's own (TMP and
// TEMP point into it), so that what the hand-off leaves there is seen.

#include "platform/file.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/win32.hpp"
#include "signature_essai.hpp"
#include "temp_dir.hpp"
#include "updates/installeur.hpp"
#include "updates/minisign.hpp"
#include "updates/relance.hpp"
#include "updates/updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::mises_a_jour {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string lire(const fs::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

std::optional<std::wstring> variable(const wchar_t *nom) {
    wchar_t valeur[4096] = {};
    const DWORD n = ::GetEnvironmentVariableW(nom, valeur, 4096);
    return n ? std::optional<std::wstring>(std::wstring(valeur, n)) : std::nullopt;
}

class Remise : public ::testing::Test {
protected:
    void SetUp() override {
        temporaire_ = dossier_.path() / L"temp";
        fs::create_directory(temporaire_);
        journal_ = dossier_.path() / L"journal installeur.txt";
        for (const wchar_t *nom : {L"TMP", L"TEMP"}) {
            avant_.emplace_back(nom, variable(nom));
            ::SetEnvironmentVariableW(nom, temporaire_.c_str());
        }
        ::SetEnvironmentVariableW(L"BRAMOLET_JOURNAL_INSTALLEUR", journal_.c_str());
    }
    void TearDown() override {
        for (const auto &[nom, valeur] : avant_)
            ::SetEnvironmentVariableW(nom, valeur ? valeur->c_str() : nullptr);
        ::SetEnvironmentVariableW(L"BRAMOLET_JOURNAL_INSTALLEUR", nullptr);
    }

    // The stand-in's journal once it is there: the file it ran from, then its command line.
    // It appears whole, renamed into place, but the system refuses to open it
    // for as long as the stand-in's rename still holds it: wait until it opens.
    std::vector<std::string> journal() const {
        const auto fin = std::chrono::steady_clock::now() + 30s;
        std::ifstream flux(journal_, std::ios::binary);
        while (!flux.is_open() && std::chrono::steady_clock::now() < fin) {
            std::this_thread::sleep_for(50ms);
            flux.clear();
            flux.open(journal_, std::ios::binary);
        }
        std::vector<std::string> lignes;
        for (std::string ligne; std::getline(flux, ligne);)
            lignes.push_back(ligne);
        return lignes;
    }

    std::vector<fs::path> dans_le_temporaire() const {
        return {fs::directory_iterator(temporaire_), fs::directory_iterator()};
    }

    essais::Signataire signataire_; // made before the temporary folder is redirected
    TempDir dossier_;
    fs::path temporaire_, journal_;
    std::vector<std::pair<const wchar_t *, std::optional<std::wstring>>> avant_;
};

TEST_F(Remise, LInstalleurDemarreDansUnDossierNeufAvecLesArgumentsDuProgramme) {
    const auto installeur = lire(platform::this_program_file().parent_path() / L"faux_installeur.exe");
    ASSERT_THAT(installeur, StartsWith("MZ"));
    const std::vector<std::string> arguments{"C:\\a b\\c.pdf", "x\"y", "\xC3\xA9\xE6\x96\x87", "/Rapport", "fin\\", ""};

    const auto lance = lancer_installeur({GenrePaquet::ExecutableWindows, installeur}, arguments);
    ASSERT_TRUE(lance) << lance.error().text;
    const auto lignes = journal();
    ASSERT_EQ(lignes.size(), 2u);

    // One new folder of the hand-off's own, holding the installer alone.
    const auto dossiers = dans_le_temporaire();
    ASSERT_EQ(dossiers.size(), 1u);
    EXPECT_THAT(dossiers[0].filename().string(), StartsWith("bramolet-"));
    const auto place = dossiers[0] / L"bramolet-installer.exe";
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(dossiers[0]), fs::directory_iterator()),
                ElementsAre(place));
    EXPECT_TRUE(fs::equivalent(fs::path(platform::win32::wide_of_utf8(lignes[0])), place)) << lignes[0];

    // The command line as written, then as the installer reads it back.
    const std::string ligne = lignes[1];
    const std::string attendue = R"(/P /UPDATE /R /ARGS "C:\a b\c.pdf" "x\"y" "é文" "/Rapport" "fin\\" "")";
    ASSERT_GE(ligne.size(), attendue.size());
    EXPECT_EQ(ligne.substr(ligne.size() - attendue.size()), attendue) << ligne;
    int nombre = 0;
    wchar_t **lus = ::CommandLineToArgvW(platform::win32::wide_of_utf8(ligne).c_str(), &nombre);
    ASSERT_NE(lus, nullptr);
    std::vector<std::string> relus;
    for (int i = 1; i < nombre; ++i)
        relus.push_back(platform::win32::utf8_of_wide(lus[i]));
    ::LocalFree(lus);
    EXPECT_THAT(relus, ElementsAre("/P", "/UPDATE", "/R", "/ARGS", "C:\\a b\\c.pdf", "x\"y", "\xC3\xA9\xE6\x96\x87",
                                   "/Rapport", "fin\\", ""));
}

TEST_F(Remise, UnDemarrageQuiEchoueDonneLeTexteDuSystemeEtNeLaisseRien) {
    // "MZ" and nothing the system can run. (Wine says "File not found.",
    // Windows that it is not a valid application: the system's words.)
    const auto lance = lancer_installeur({GenrePaquet::ExecutableWindows, "MZ" + std::string(4096, '\x01')}, {"a"});
    ASSERT_FALSE(lance);
    EXPECT_THAT(lance.error().text, StartsWith("ShellExecuteExW: "));
    EXPECT_THAT(lance.error().text, Not(HasSubstr("%1")));
    EXPECT_THAT(lance.error().text, Not(HasSubstr("error ")));
    EXPECT_TRUE(dans_le_temporaire().empty());
    EXPECT_FALSE(fs::exists(journal_));
}

// The files not yet delivered are left in the data folder for the new
// version, not on the installer's line, which NSIS would cut at 1024
// characters (relance.hpp).
TEST_F(Remise, UnPaquetVerifieVaALInstalleurEtLeProgrammeSeTermine) {
    const auto installeur = lire(platform::this_program_file().parent_path() / L"faux_installeur.exe");
    // The fixture's signer keeps its keys outside the temporary folder watched here.
    essais::Signataire &signataire = signataire_;
    signataire.creer_cle("cle");
    signataire.creer_cle("autre");
    const fs::path donnees = dossier_.path() / L"donnees";
    const fs::path programme = dossier_.path() / L"Bramolet" / L"bramolet.exe";
    ReglagesMiseAJour reglages{"https://localhost:8443/telechargements/windows/latest.json",
                               signataire.cle_publique("cle"),
                               "1.3.1",
                               cible_windows,
                               programme,
                               TAILLE_MAXIMALE_PAQUET,
                               [] {
                                   return std::vector<std::string>{"C:\\a b\\c.pdf", "D:\\\xC3\xA9t\xC3\xA9.pdf"};
                               }};
    reglages.dossier_donnees = donnees;
    const Updater updater(reglages, nullptr);
    const auto disponible = [](std::string signature) {
        return MiseAJourDisponible{"1.4.0", "https://localhost:8443/p", std::move(signature), {}};
    };

    // Signed with another key: refused before anything is written.
    const auto refuse = updater.verifier_et_installer(
        disponible(signataire.signer_octets(installeur, "-t 'version:1.4.0'", "autre")), installeur);
    ASSERT_FALSE(refuse);
    EXPECT_EQ(refuse.error().text, "The signature was created with a different key than the one provided");
    EXPECT_TRUE(dans_le_temporaire().empty());
    // A signed package that is no installer: refused, nothing written either.
    const std::string programme_linux = "\x7F"
                                        "ELF et la suite";
    const auto elf = updater.verifier_et_installer(
        disponible(signataire.signer_octets(programme_linux, "-t 'version:1.4.0'")), programme_linux);
    ASSERT_FALSE(elf);
    EXPECT_EQ(elf.error().text, "invalid updater binary format");
    EXPECT_TRUE(dans_le_temporaire().empty());
    EXPECT_FALSE(fs::exists(donnees));
    // Signed, but nothing the system can run: the files stay this version's.
    const std::string casse = "MZ" + std::string(4096, '\x01');
    const auto pas_lance =
        updater.verifier_et_installer(disponible(signataire.signer_octets(casse, "-t 'version:1.4.0'")), casse);
    ASSERT_FALSE(pas_lance);
    EXPECT_THAT(pas_lance.error().text, StartsWith("ShellExecuteExW: "));
    EXPECT_FALSE(fs::exists(chemin_fichiers_relance(donnees)));

    const auto fin = updater.verifier_et_installer(
        disponible(signataire.signer_octets(installeur, "-t 'version:1.4.0'")), installeur);
    ASSERT_TRUE(fin) << fin.error().text;
    EXPECT_EQ(*fin, FinInstallation::Quitter);
    const auto lignes = journal();
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_THAT(lignes[1], ::testing::EndsWith(" /P /UPDATE /R /ARGS"));
    auto disque = platform::system_files();
    const auto laisses = prendre_fichiers_relance(*disque, donnees);
    ASSERT_TRUE(laisses);
    EXPECT_THAT(laisses->args,
                ElementsAre(platform::utf8_of(programme), "C:\\a b\\c.pdf", "D:\\\xC3\xA9t\xC3\xA9.pdf"));
}

// Whether the user may replace the program where it lies, as the installer
// will: the same rule as on Linux, the system's answer to a rename over the
// file and to two files made in its folder.
struct CasRemplacable {
    const char *nom;
    DWORD attributs;   // of the program file
    const char *refus; // nullptr: allowed
};

TEST(Remplacable, CommeLeDitLeSysteme) {
    const CasRemplacable cas[] = {
        {"programme_ordinaire", FILE_ATTRIBUTE_NORMAL, nullptr},
        {"programme_en_lecture_seule", FILE_ATTRIBUTE_READONLY, ": read-only"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        TempDir dossier;
        const fs::path programme = dossier.path() / L"bramolet.exe";
        std::ofstream(programme) << "MZ";
        ASSERT_TRUE(::SetFileAttributesW(programme.c_str(), c.attributs));
        const auto verifie = platform::check_replaceable(programme);
        if (c.refus) {
            ASSERT_FALSE(verifie);
            EXPECT_THAT(verifie.error().text, HasSubstr(c.refus));
        } else {
            EXPECT_TRUE(verifie) << verifie.error().text;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dossier.path()), fs::directory_iterator()), 1)
            << "the check left something beside the program";
        ::SetFileAttributesW(programme.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The program running now (this test) may be renamed over where it lies:
// its file shares that right.
TEST(Remplacable, LeProgrammeQuiTourne) {
    const auto verifie = platform::check_rename_over_allowed(platform::this_program_file());
    EXPECT_TRUE(verifie) << verifie.error().text;
}

} // namespace
} // namespace bramolet::mises_a_jour
