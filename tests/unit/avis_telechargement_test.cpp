// What the window says at a download's end, and what its buttons open.

#include "files/avis_telechargement.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::fichiers;
using platform::DownloadEvent;

namespace {

// Runs avis_telechargement over a table of download events and compares its whole optional result,
// then turns such a result into a window notice with notice_de and presses the buttons. Rows build
// their expected value with termine when both buttons are due and with texte_seul when only a
// sentence is. Each row also carries the path rules it is judged by, so Windows paths do not
// depend on the system that runs the test. The last two tests follow the paths from the notice's
// actions into an opener that only records them.
struct Cas {
    const char *nom;
    DownloadEvent evenement;
    std::string ecrit;   // the path the shell saved under
    std::string propose; // the page's name
    // std::nullopt means that no notice is due, which differs from a notice without buttons.
    std::optional<AvisTelechargement> attendu;
    const ReglesChemin *regles = &regles_posix;
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const Cas &c) {
    return os << c.nom;
}

// The paths are copied, not moved, because each is used twice: as a field and as the target of a
// button. Opening comes before showing the folder, and the comparison depends on that order.
AvisTelechargement termine(std::string texte, std::string chemin, std::string dossier) {
    AvisTelechargement a;
    a.texte = std::move(texte);
    a.chemin = chemin;
    a.dossier = dossier;
    a.actions = {{"Ouvrir", chemin}, {"Afficher dans le dossier", dossier}};
    return a;
}

// Leaves the actions empty. A failure gives no path at all, while a relative path keeps its chemin
// but has no dossier, and so no button either.
AvisTelechargement texte_seul(std::string texte, std::string chemin = {}, std::string dossier = {}) {
    AvisTelechargement a;
    a.texte = std::move(texte);
    a.chemin = std::move(chemin);
    a.dossier = std::move(dossier);
    return a;
}

class AvisDeFin : public testing::TestWithParam<Cas> {};

TEST_P(AvisDeFin, NamesTheFileAndOffersWhatCanBeOpened) {
    const Cas &c = GetParam();
    EXPECT_EQ(avis_telechargement(c.evenement, c.ecrit, c.propose, *c.regles), c.attendu);
}

// A finished download is named after the path written, a failed one after the page's proposal:
// "/dl/facture (1).pdf" fails as "facture.pdf". Bytes that are not UTF-8 become U+FFFD in the
// sentence only; the button keeps the raw bytes, or it would name another file. At a root the
// folder keeps its separator: "D:\facture.pdf" gives "D:\", since "D:" alone means the current
// folder of that drive.
INSTANTIATE_TEST_SUITE_P(
    Fins, AvisDeFin,
    testing::Values(Cas{"nom_numerote_par_le_shell", DownloadEvent::Finished, "/home/u/Téléchargements/facture (1).pdf",
                        "facture.pdf",
                        termine("Téléchargement terminé : facture (1).pdf", "/home/u/Téléchargements/facture (1).pdf",
                                "/home/u/Téléchargements")},
                    Cas{"type_qui_ne_s_ouvre_pas", DownloadEvent::Finished, "/dl/anim.gif", "anim.gif",
                        termine("Téléchargement terminé : anim.gif", "/dl/anim.gif", "/dl")},
                    Cas{"a_la_racine", DownloadEvent::Finished, "/lettre.doc", "lettre.doc",
                        termine("Téléchargement terminé : lettre.doc", "/lettre.doc", "/")},
                    Cas{"octets_hors_utf8", DownloadEvent::Finished, "/dl/r\xE9sum\xE9.txt", "résumé.txt",
                        termine("Téléchargement terminé : r\uFFFDsum\uFFFD.txt", "/dl/r\xE9sum\xE9.txt", "/dl")},
                    Cas{"chemin_relatif", DownloadEvent::Finished, "facture.pdf", "facture.pdf",
                        texte_seul("Téléchargement terminé : facture.pdf", "facture.pdf")},
                    Cas{"windows", DownloadEvent::Finished, "C:\\Users\\u\\Downloads\\facture (2).pdf", "facture.pdf",
                        termine("Téléchargement terminé : facture (2).pdf", "C:\\Users\\u\\Downloads\\facture (2).pdf",
                                "C:\\Users\\u\\Downloads"),
                        &regles_windows},
                    Cas{"windows_racine_du_lecteur", DownloadEvent::Finished, "D:\\facture.pdf", "facture.pdf",
                        termine("Téléchargement terminé : facture.pdf", "D:\\facture.pdf", "D:\\"), &regles_windows},
                    Cas{"echec_nomme_ce_que_la_page_proposait", DownloadEvent::Failed, "/dl/facture (1).pdf",
                        "facture.pdf", texte_seul("Le téléchargement de facture.pdf a échoué.")},
                    Cas{"echec_nom_reduit_comme_a_l_enregistrement", DownloadEvent::Failed, "",
                        "../../.config/rapport.pdf", texte_seul("Le téléchargement de rapport.pdf a échoué.")},
                    Cas{"echec_sans_nom", DownloadEvent::Failed, "", "", texte_seul("Le téléchargement a échoué.")},
                    Cas{"demande", DownloadEvent::Requested, "/dl/facture.pdf", "facture.pdf", std::nullopt},
                    Cas{"fin_sans_chemin", DownloadEvent::Finished, "", "facture.pdf", std::nullopt}),
    support::NamedBy<&Cas::nom>{});

class OuvreurEnregistreur : public platform::Opener {
public:
    std::vector<std::string> ouverts;
    void open(const std::string &chemin) override { ouverts.push_back(chemin); }
};

TEST(AvisEnNotice, EachButtonHandsItsPathToTheDefaultHandler) {
    const auto avis = avis_telechargement(DownloadEvent::Finished, "/dl/notes (1).txt", "notes.txt", regles_posix);
    ASSERT_TRUE(avis);
    // Passed on as a named pointer, so the test keeps its own hold and can read the record after
    // each press.
    auto ouvreur = std::make_shared<OuvreurEnregistreur>();
    const platform::Notice notice = notice_de(*avis, ouvreur);
    EXPECT_EQ(notice.text, "Téléchargement terminé : notes (1).txt");
    ASSERT_EQ(notice.actions.size(), 2u);
    EXPECT_EQ(notice.actions[0].label, "Ouvrir");
    EXPECT_EQ(notice.actions[1].label, "Afficher dans le dossier");
    // Building the notice must open nothing; only run() may.
    EXPECT_TRUE(ouvreur->ouverts.empty());
    notice.actions[0].run();
    EXPECT_EQ(ouvreur->ouverts, std::vector<std::string>{"/dl/notes (1).txt"});
    notice.actions[1].run();
    // The whole list is compared, so the second press must add exactly one entry, the folder.
    EXPECT_EQ(ouvreur->ouverts, (std::vector<std::string>{"/dl/notes (1).txt", "/dl"}));
}

TEST(AvisEnNotice, AFailureHasNoButton) {
    const auto avis = avis_telechargement(DownloadEvent::Failed, "", "facture.pdf", regles_posix);
    ASSERT_TRUE(avis);
    const platform::Notice notice = notice_de(*avis, std::make_shared<OuvreurEnregistreur>());
    EXPECT_EQ(notice.text, "Le téléchargement de facture.pdf a échoué.");
    EXPECT_TRUE(notice.actions.empty());
}

} // namespace
