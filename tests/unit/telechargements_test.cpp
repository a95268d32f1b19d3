// The program's download hook: where a download goes, and which ones open
// by themselves once they are whole.

#include "case_name.hpp"
#include "files/telechargements.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace bramolet;
using namespace bramolet::fichiers;

namespace {

// Records each path instead of opening it. Tests compare the whole list, so a wrong, missing or
// repeated opening shows up.
class OuvreurEnregistreur : public platform::Opener {
public:
    std::vector<std::string> ouverts;
    void open(const std::string &chemin) override { ouverts.push_back(chemin); }
};

class Telechargement : public ::testing::Test {
protected:
    TempDir dossier;
    Destinations destinations;
    OuvreurEnregistreur ouvreur;
    // Members are built in declaration order, so `destinations`, `ouvreur` and `dossier` must stay
    // above this one. The hook works on those same objects, which is why the tests can read its
    // effects there.
    Telechargements contexte{destinations, ouvreur, dossier.path().string()};
    std::vector<AvisTelechargement> avis; // every notice the hook asked for
    // A derived fixture that overrides this must call it too, or `avis` stays empty.
    void SetUp() override {
        contexte.avertir = [this](const AvisTelechargement &a) { avis.push_back(a); };
    }

    bool clic_sur_le_site = true; // the shell's verdict on who started the download
    // The name goes into both the URL and the proposed file name. The same `nom` therefore gives
    // the same URL, which is the key linking a download's end to its start. The parsed URL is
    // dereferenced unchecked, so `nom` must leave it valid.
    platform::DownloadRequest requete(const std::string &nom) {
        return {*platform::parse_url("https://localhost:8443/telechargements/" + nom), nom, clic_sur_le_site};
    }
    // Builds a fresh request for each event, so a change to `clic_sur_le_site` only counts for
    // events sent after it.
    platform::DownloadDecision evenement(platform::DownloadEvent e, const std::string &nom, const std::string &chemin) {
        return sur_telechargement(contexte, e, requete(nom), chemin);
    }
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // before its path is returned.
    std::string ecrire(const std::string &nom) {
        const auto c = (dossier.path() / nom).string();
        std::ofstream(c) << "x";
        return c;
    }
};

// The upper-case extension is deliberate: `facture.PDF` must open just as `.pdf` does.
TEST_F(Telechargement, ARelativeNameGoesToTheDownloadFolderAndIsOpenedAtTheEnd) {
    const auto d = evenement(platform::DownloadEvent::Requested, "facture.PDF", "");
    const auto attendu = (dossier.path() / "facture.PDF").string();
    EXPECT_TRUE(d.proceed);
    EXPECT_EQ(d.destination, attendu);
    EXPECT_EQ(destinations.chemins.at("https://localhost:8443/telechargements/facture.PDF"), attendu);
    // The file has to exist before the Finished event, since a missing one is not opened.
    ecrire("facture.PDF");
    EXPECT_TRUE(evenement(platform::DownloadEvent::Finished, "facture.PDF", attendu).proceed);
    EXPECT_EQ(ouvreur.ouverts, std::vector<std::string>{attendu});
    EXPECT_TRUE(destinations.chemins.empty());
}

// With no path from the shell, `../../.config/x.txt` is cut to `x.txt` and cannot climb out of the
// folder. An absolute path from the shell is kept whole, even outside the folder.
TEST_F(Telechargement, OnlyTheNameOfASuggestedPathIsKept) {
    EXPECT_EQ(evenement(platform::DownloadEvent::Requested, "../../.config/x.txt", "").destination,
              (dossier.path() / "x.txt").string());
    // An absolute path on the system the test runs on.
    const auto ailleurs = (dossier.path().parent_path() / "ailleurs" / "a.txt").string();
    EXPECT_EQ(evenement(platform::DownloadEvent::Requested, "a.txt", ailleurs).destination, ailleurs);
}

TEST_F(Telechargement, WithoutFolderTheEnginesChoiceStands) {
    contexte.dossier.reset();
    const auto d = evenement(platform::DownloadEvent::Requested, "a.pdf", "");
    EXPECT_TRUE(d.proceed);
    EXPECT_EQ(d.destination, "");
}

// Finished comes with an empty path here, so the opened path can only be the one stored at
// Requested.
TEST_F(Telechargement, TheEndWithoutPathUsesTheRememberedDestination) {
    (void)evenement(platform::DownloadEvent::Requested, "photo.JPG", "");
    const auto c = ecrire("photo.JPG");
    (void)evenement(platform::DownloadEvent::Finished, "photo.JPG", "");
    EXPECT_EQ(ouvreur.ouverts, std::vector<std::string>{c});
}

TEST_F(Telechargement, OtherTypesFailuresAndMissingFilesOpenNothing) {
    // `lettre.doc` and `classeur.xlsm` sit close to the opened `docx` and `xlsx`, so a loose match
    // on the extension would fail here.
    for (const char *nom : {"anim.gif", "lettre.doc", "photo.heic", "sans", "classeur.xlsm"}) {
        (void)evenement(platform::DownloadEvent::Requested, nom, "");
        (void)evenement(platform::DownloadEvent::Finished, nom, ecrire(nom));
    }
    (void)evenement(platform::DownloadEvent::Requested, "rate.pdf", "");
    // The file is present, so only the Failed event can keep it closed. `efface.pdf` is the
    // reverse: finished, but never written.
    ecrire("rate.pdf");
    EXPECT_TRUE(evenement(platform::DownloadEvent::Failed, "rate.pdf", "").proceed);
    (void)evenement(platform::DownloadEvent::Requested, "efface.pdf", "");
    (void)evenement(platform::DownloadEvent::Finished, "efface.pdf", "");
    (void)evenement(platform::DownloadEvent::Finished, "jamais.pdf", "");
    EXPECT_TRUE(ouvreur.ouverts.empty());
    // Failed downloads and vanished files must drop their entries too, not just opened ones.
    EXPECT_TRUE(destinations.chemins.empty());
}

// What a page of another origin, or no click, started is saved but never
// opened by itself.
TEST_F(Telechargement, WithoutAClickInASitePageNothingOpens) {
    clic_sur_le_site = false;
    // All three types open after a click, so the missing click alone explains the empty list.
    for (const char *nom : {"facture.pdf", "dessin.svg", "notes.txt"}) {
        (void)evenement(platform::DownloadEvent::Requested, nom, "");
        (void)evenement(platform::DownloadEvent::Finished, nom, ecrire(nom));
    }
    EXPECT_TRUE(ouvreur.ouverts.empty());
    EXPECT_TRUE(destinations.chemins.empty());
}

// The types that open by themselves, written out here rather than read from
// the program's list, so that a type dropped from it is seen.
TEST_F(Telechargement, EveryOpenedExtensionIsOpened) {
    for (const char *ext : {"docx", "xlsx", "jpeg", "pdf", "zip", "png", "jpg", "svg", "txt", "csv", "ics"}) {
        SCOPED_TRACE(ext);
        const std::string nom = "f." + std::string(ext);
        // The opener's list grows across the loop, so each type is checked by a growth of exactly
        // one. No Requested event comes first: the path given at the end is enough.
        const auto avant = ouvreur.ouverts.size();
        (void)evenement(platform::DownloadEvent::Finished, nom, ecrire(nom));
        EXPECT_EQ(ouvreur.ouverts.size(), avant + 1);
    }
}

// Every end is told, with the name the shell saved under, whether the file
// opens by itself or not, and whoever started it.
struct CasFin {
    const char *nom;        // what the page proposed
    const char *enregistre; // what the shell saved it as
    bool clic_sur_le_site;
};

// GoogleTest prints a failing parameter with this; without it, the struct would appear as raw
// bytes.
std::ostream &operator<<(std::ostream &os, const CasFin &c) {
    return os << c.enregistre;
}

class FinDeTelechargement : public Telechargement, public testing::WithParamInterface<CasFin> {};

TEST_P(FinDeTelechargement, IsToldWithTheSavedName) {
    const CasFin &c = GetParam();
    // Must be set before the first event, because each request copies the flag.
    clic_sur_le_site = c.clic_sur_le_site;
    (void)evenement(platform::DownloadEvent::Requested, c.nom, "");
    EXPECT_TRUE(avis.empty());
    const auto ecrit = ecrire(c.enregistre);
    (void)evenement(platform::DownloadEvent::Finished, c.nom, ecrit);
    ASSERT_EQ(avis.size(), 1u);
    // The saved name is told, not the proposed one: `facture.pdf` saved as `facture (1).pdf` is
    // announced as `facture (1).pdf`.
    EXPECT_EQ(avis[0].texte, "Téléchargement terminé : " + std::string(c.enregistre));
    EXPECT_EQ(avis[0].chemin, ecrit);
    EXPECT_EQ(avis[0].dossier, dossier.path().string());
}

// The cases cross an opened type and an unopened one with and without a click, and a saved name
// that differs from the proposed one in two of them.
INSTANTIATE_TEST_SUITE_P(Fins, FinDeTelechargement,
                         testing::Values(CasFin{"facture.pdf", "facture (1).pdf", true},
                                         CasFin{"anim.gif", "anim.gif", true},
                                         CasFin{"lettre.doc", "lettre (3).doc", false},
                                         CasFin{"notes.txt", "notes.txt", false}),
                         [](const auto &info) { return support::case_name(info.index, info.param.enregistre); });

TEST_F(Telechargement, AFailureIsToldOnlyForADownloadTheHookWasAskedFor) {
    (void)evenement(platform::DownloadEvent::Requested, "facture.pdf", "");
    (void)evenement(platform::DownloadEvent::Failed, "facture.pdf", (dossier.path() / "facture (1).pdf").string());
    ASSERT_EQ(avis.size(), 1u);
    // A failure uses the proposed name, even though the path passed in ends in `facture (1).pdf`.
    EXPECT_EQ(avis[0].texte, "Le téléchargement de facture.pdf a échoué.");
    EXPECT_TRUE(avis[0].actions.empty());
    // One the shell refused before asking the hook.
    (void)evenement(platform::DownloadEvent::Failed, "autre.pdf", "");
    // `autre.pdf` had no Requested event, so the count stays at one.
    EXPECT_EQ(avis.size(), 1u);
}

TEST(TelechargementWindows, JoinsTheFolderWithWindowsRules) {
    Destinations destinations;
    OuvreurEnregistreur ouvreur;
    // The Windows rules are passed explicitly, so backslashes separate folders here whatever
    // system runs the test.
    Telechargements contexte{destinations, ouvreur, "C:\\Users\\u\\Downloads", regles_windows};
    const platform::DownloadRequest r{*platform::parse_url("https://localhost:8443/x"), "..\\x\\facture.pdf"};
    EXPECT_EQ(sur_telechargement(contexte, platform::DownloadEvent::Requested, r, "").destination,
              "C:\\Users\\u\\Downloads\\facture.pdf");
}

} // namespace
