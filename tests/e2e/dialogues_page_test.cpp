// The page's alert, confirm and prompt with the real engine in this process:
// a dialog of the program's, named after it (the engine's own names the
// page's address in English), whose answer reaches the page.

#include <gtest/gtest.h>

#include "moteur.hpp"
#include "site_demo.hpp"

#include "platform/gtk/window-gtk.hpp"

#include <gtk/gtk.h>

using namespace bramolet;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

struct Cas {
    const char *nom;
    const char *appel; // the page's call
    const char *texte; // what the dialog says
    GtkResponseType reponse;
    json resultat; // what the page gets, as JSON
};

class DialoguePage : public testing::TestWithParam<Cas> {};

// The dialog that the page opened, once it is shown.
GtkMessageDialog *dialogue_ouvert() {
    GList *fenetres = gtk_window_list_toplevels();
    GtkMessageDialog *trouve = nullptr;
    for (GList *l = fenetres; l && !trouve; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            trouve = GTK_MESSAGE_DIALOG(l->data);
    g_list_free(fenetres);
    return trouve;
}

TEST_P(DialoguePage, IsTheProgramsAndAnswersThePage) {
    const Cas &c = GetParam();
    SiteDemo site{"up"};
    Moteur m;
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    // Later, so that the script's own evaluation does not wait for the user.
    (void)m.eval(std::string("setTimeout(() => { window.resultat = JSON.stringify(") + c.appel + "); });");
    GtkMessageDialog *dialogue = nullptr;
    ASSERT_TRUE(m.jusqua([&] { return (dialogue = dialogue_ouvert()) != nullptr; }, 10000));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialogue)), "Bramolet");
    gchar *texte = nullptr;
    g_object_get(dialogue, "text", &texte, nullptr);
    EXPECT_STREQ(texte, c.texte);
    g_free(texte);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialogue)), platform::gtk::gtk_window_of(*m.fenetre));
    gtk_dialog_response(GTK_DIALOG(dialogue), c.reponse);
    json resultat;
    ASSERT_TRUE(m.jusqua([&] { return (resultat = m.eval("return window.resultat ?? null")).is_string(); }, 10000));
    EXPECT_EQ(json::parse(resultat.get<std::string>()), c.resultat);
}

INSTANTIATE_TEST_SUITE_P(
    Appels, DialoguePage,
    testing::Values(
        Cas{"alerte", "alert('Dossier enregistré') ?? 'fait'", "Dossier enregistré", GTK_RESPONSE_OK, "fait"},
        Cas{"confirmation_oui", "confirm('Supprimer ?')", "Supprimer ?", GTK_RESPONSE_OK, true},
        Cas{"confirmation_non", "confirm('Supprimer ?')", "Supprimer ?", GTK_RESPONSE_CANCEL, false},
        Cas{"question_acceptee", "prompt('Votre nom ?', 'Anne')", "Votre nom ?", GTK_RESPONSE_OK, "Anne"},
        Cas{"question_refusee", "prompt('Votre nom ?', 'Anne')", "Votre nom ?", GTK_RESPONSE_CANCEL, nullptr}),
    [](const auto &info) { return std::string(info.param.nom); });

} // namespace
