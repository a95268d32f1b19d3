// The update notice and its removal, run as the update sequence runs them
// (through the window's script evaluation) in a real page of the demo site:
// what the user sees and can still do.

#include "moteur.hpp"
#include "site_demo.hpp"

#include "updates/mise_a_jour.hpp"
#include "updates/retour.hpp"

#include <gtest/gtest.h>

using namespace bramolet;
using namespace bramolet::mises_a_jour;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

// The start of a script that reads a notice in the page: every element of
// the selector (`avis`), the first one (`d`), and whether the page's draft
// field still takes the focus (`saisie`).
std::string lecture_avis(const std::string &selecteur) {
    return "const avis = document.querySelectorAll('" + selecteur + R"js(');
  const d = avis[0];
  const brouillon = document.getElementById('brouillon');
  brouillon.blur();
  brouillon.focus();
  const saisie = document.activeElement === brouillon;
  brouillon.blur();)js";
}

// What the page shows of the notice, read in the page.
const std::string etat_avis = lecture_avis("#bramolet-mise-a-jour") + R"js(
  if (!d) return { nombre: 0, inerte: !!document.body.inert, saisie: saisie,
                   sortie_acceptee: window.bramoletSortieAcceptee };
  const s = getComputedStyle(d), r = d.getBoundingClientRect();
  // What a click would reach, in the middle and at the corners.
  const points = [[innerWidth / 2, innerHeight / 2], [1, 1], [innerWidth - 2, innerHeight - 2]];
  return {
    nombre: avis.length,
    parent: d.parentElement === document.documentElement ? 'html' : String(d.parentElement && d.parentElement.tagName),
    role: d.getAttribute('role'),
    texte: d.textContent,
    couvre: r.left === 0 && r.top === 0 && r.width === innerWidth && r.height === innerHeight,
    dessus: points.every(([x, y]) => document.elementFromPoint(x, y) === d),
    style: [s.position, s.zIndex, s.display, s.alignItems, s.justifyContent, s.paddingTop, s.textAlign,
            s.backgroundColor, s.color, s.fontSize],
    inerte: !!document.body.inert,
    saisie: saisie,
    sortie_acceptee: window.bramoletSortieAcceptee
  };
)js";

struct Page {
    SiteDemo demo{"up"};
    Moteur m;
    int marques = 0;

    Page() {
        if (!m.charge("https://localhost:8443/", 20000)) throw std::runtime_error("the site did not open");
    }
    // Runs a script as the update sequence does, then a mark after it: the
    // scripts of one window run in order, so the mark's arrival means the
    // script has run.
    bool executer(const std::string &script) {
        const std::string marque = "window.__marqueAvis = " + std::to_string(++marques) + ";";
        return m.fenetre->evaluate(script) && m.fenetre->evaluate(marque) &&
               m.jusqua([&] { return m.eval("return window.__marqueAvis") == marques; }, 10000);
    }
    json etat() { return m.eval(etat_avis); }
};

TEST(AvisDeMiseAJour, CoversThePageKeepsItInertAndGoesWithoutATrace) {
    Page p;
    const json avant = p.etat();
    ASSERT_EQ(avant["nombre"], 0) << avant.dump();
    ASSERT_EQ(avant["saisie"], true) << "the page takes input before the notice";

    ASSERT_TRUE(p.executer(script_avis()));
    const json couvert = p.etat();
    EXPECT_EQ(couvert["nombre"], 1);
    EXPECT_EQ(couvert["parent"], "html") << "outside the body, which goes inert";
    EXPECT_EQ(couvert["role"], "alert");
    EXPECT_EQ(couvert["texte"], "Installation de la mise à jour de Bramolet\u2026 La fenêtre va se fermer puis se "
                                "rouvrir d\u2019elle-même.");
    EXPECT_EQ(couvert["couvre"], true) << couvert.dump();
    EXPECT_EQ(couvert["dessus"], true) << couvert.dump();
    EXPECT_EQ(couvert["style"], (json{"fixed", "2147483647", "flex", "center", "center", "24px", "center",
                                      "rgba(245, 245, 247, 0.94)", "rgb(29, 29, 31)", "16px"}));
    EXPECT_EQ(couvert["inerte"], true);
    EXPECT_EQ(couvert["saisie"], false) << "nothing under the notice can be typed into";

    // A second run changes nothing.
    ASSERT_TRUE(p.executer(script_avis()));
    EXPECT_EQ(p.etat(), couvert);

    // The page had accepted to quit for the update; the update failed.
    (void)p.m.eval("window.bramoletSortieAcceptee = true");
    ASSERT_TRUE(p.executer(script_retrait_avis()));
    const json retire = p.etat();
    EXPECT_EQ(retire["nombre"], 0);
    EXPECT_EQ(retire["inerte"], false);
    EXPECT_EQ(retire["saisie"], true) << "the page is usable again";
    EXPECT_EQ(retire["sortie_acceptee"], false);

    // Removing a notice that is not there leaves the page as it is.
    ASSERT_TRUE(p.executer(script_retrait_avis()));
    EXPECT_EQ(p.etat(), retire);
}

// What the page shows of the notice that a version was put back.
const std::string etat_retour = lecture_avis("#bramolet-retour-version") + R"js(
  if (!d) return { nombre: 0, saisie: saisie };
  const r = d.getBoundingClientRect();
  return {
    nombre: avis.length,
    parent: d.parentElement === document.documentElement ? 'html' : String(d.parentElement && d.parentElement.tagName),
    role: d.getAttribute('role'),
    texte: d.textContent,
    // Seen: inside the window, at its bottom, and on top there.
    visible: r.width > 0 && r.height > 0 && r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight &&
             r.bottom > innerHeight - 64 && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === d,
    // The middle of the page is the page's own.
    milieu_libre: document.elementFromPoint(innerWidth / 2, innerHeight / 2) !== d,
    inerte: !!document.body.inert,
    saisie: saisie
  };
)js";

TEST(AvisDeRetour, ShowsAtTheBottomLeavesThePageUsableAndGoesWhenClicked) {
    Page p;
    const std::string message = message_retour("1.4.0", "1.3.1");
    ASSERT_TRUE(p.executer(script_avis_retour(message)));
    const json montre = p.m.eval(etat_retour);
    EXPECT_EQ(montre["nombre"], 1) << montre.dump();
    EXPECT_EQ(montre["parent"], "html");
    EXPECT_EQ(montre["role"], "status");
    EXPECT_EQ(montre["texte"], "La mise à jour vers la version 1.4.0 n\u2019a pas pu démarrer : Bramolet est revenu à "
                               "la version 1.3.1.");
    EXPECT_EQ(montre["visible"], true) << montre.dump();
    EXPECT_EQ(montre["milieu_libre"], true);
    EXPECT_EQ(montre["inerte"], false);
    EXPECT_EQ(montre["saisie"], true) << "the page can still be typed into";

    // A second run changes nothing.
    ASSERT_TRUE(p.executer(script_avis_retour(message)));
    EXPECT_EQ(p.m.eval(etat_retour), montre);

    // A click where it shows takes it away.
    ASSERT_TRUE(p.executer("document.getElementById('bramolet-retour-version').click();"));
    const json parti = p.m.eval(etat_retour);
    EXPECT_EQ(parti["nombre"], 0) << parti.dump();
    EXPECT_EQ(parti["saisie"], true);
}

} // namespace
