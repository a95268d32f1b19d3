// The native message dialogs of the GTK backend, in this process under Xvfb:
// what the user sees (title, text, icon, button labels, owner window) and
// what each way of answering returns, asked from a worker thread as the
// update task does and from the UI thread itself.

#include "outils.hpp"

#include "platform/dialogs.hpp"
#include "platform/gtk/window-gtk.hpp"
#include "platform/testing.hpp"
#include "shell/configuration.hpp"
#include "window_settings.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include <gtk/gtk.h>

#include <future>
#include <optional>
#include <thread>

using namespace bramolet;
using namespace bramolet::shell;
using namespace bramolet::essais;
using namespace std::chrono_literals;
namespace t = bramolet::platform::test_hooks;

namespace {

// What the dialog on screen looked like, read from the widgets themselves.
struct Vu {
    std::string titre;
    std::string texte;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // Empty optional when the dialog has no such button, which differs from a button with an empty
    // label.
    std::optional<std::string> bouton_ok;
    std::optional<std::string> bouton_annuler;
    GtkWindow *proprietaire = nullptr;
};

// The label is copied into a string, so it stays usable after the dialog closes. Gives nullopt
// without a button for `reponse`, and "" for a button that has no label.
std::optional<std::string> libelle(GtkDialog *dialogue, int reponse) {
    GtkWidget *bouton = gtk_dialog_get_widget_for_response(dialogue, reponse);
    if (!bouton) return std::nullopt;
    const char *texte = gtk_button_get_label(GTK_BUTTON(bouton));
    return std::string(texte ? texte : "");
}

// Looks through the process's own top-level windows, and gives null when no message dialog is
// visible. Only the list is freed: the dialog still belongs to the toolkit, so the pointer must
// not be kept once it has been answered.
GtkDialog *dialogue_ouvert() {
    GList *fenetres = gtk_window_list_toplevels();
    GtkDialog *trouve = nullptr;
    for (GList *f = fenetres; f; f = f->next)
        if (GTK_IS_MESSAGE_DIALOG(f->data) && gtk_widget_get_visible(GTK_WIDGET(f->data))) trouve = GTK_DIALOG(f->data);
    g_list_free(fenetres);
    return trouve;
}

// The first three are sent by `repondre` through the display; `ClicAnnuler` is done inside the
// process, by the timer that reads the dialog.
enum class Reponse { Entree, Echap, Fermeture, ClicAnnuler };

struct Cas {
    const char *nom;
    platform::MessageDialog dialogue;
    bool depuis_un_fil; // asked from a worker thread (else from the UI thread)
    Reponse reponse;
    // What `blocking_show` must return: true when confirmed, false when refused.
    bool attendu;
};

// The order of the members matters: the display and the folder exist before the constructor's body
// uses them, and the window and the app are destroyed before them. `dialogues` is kept besides
// being given to the builder, so that the test can call it directly.
struct Moteur {
    Affichage affichage;
    Dossier maison;
    std::optional<platform::App> app;
    std::shared_ptr<platform::Dialogs> dialogues = platform::make_system_dialogs();
    std::shared_ptr<platform::Window> fenetre;

    Moteur() {
        appliquer_environnement(environnement(affichage.nom(), maison.chemin()));
        platform::Builder builder;
        builder.component(dialogues);
        auto construite = builder.build(configuration_shell());
        // ASSERT macros cannot be used in a constructor; an exception fails the test instead.
        if (!construite) throw std::runtime_error(construite.error().text);
        app = *construite;
        // As the running loop does: this thread owns the main context, so work
        // posted from other threads waits for it.
        g_main_context_acquire(nullptr);
        auto creee = app->create_window(support::test_window_settings("about:blank", "Proprietaire", {640, 480}));
        if (!creee) throw std::runtime_error(creee.error().text);
        fenetre = *creee;
    }
};

// Answers the dialog titled `titre` as a user would, from outside the process.
void repondre(const std::string &affichage, const std::string &titre, Reponse reponse, const std::atomic<bool> *lu) {
    // The test reads the dialog first: answering before would close it unseen.
    patienter([&] { return lu->load(); }, 20s);
    // Without a window of that title within 20 s it returns with nothing sent.
    const auto fenetre = chercher_fenetre(affichage, titre, 20s);
    if (!fenetre) return;
    const std::map<std::string, std::string> env{{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}};
    const std::string id = std::to_string(*fenetre);
    // Closing goes through a request to the window. The keys need the focus first, and `--sync`
    // waits for it, so that the key is not sent before the dialog can receive it.
    if (reponse == Reponse::Fermeture)
        demander_fermeture(affichage, *fenetre);
    else
        executer({"xdotool", "windowfocus", "--sync", id, "key", reponse == Reponse::Entree ? "Return" : "Escape"},
                 env);
}

TEST(DialoguesNatifs, ShowWhatTheProgramAsksAndAnswerAsTheUserChose) {
    Moteur m;
    platform::MessageDialog question{
        .message = "Une nouvelle version de Bramolet (1.4.0) est disponible.\n\nL'installer maintenant ?",
        .title = "Mise a jour de Bramolet",
        .kind = platform::MessageKind::Info,
        .ok_label = "Installer",
        .cancel_label = "Plus tard",
        .owner = label_principale};
    // A copy under a title of its own, since `repondre` finds the dialog by its title.
    auto avec_titre = [&](platform::MessageDialog d, const char *titre) {
        d.title = titre;
        return d;
    };
    // No labels and no owner: the dialog must show the toolkit's OK, no cancelling button and no
    // parent window.
    const platform::MessageDialog echec{.message = "La mise à jour n'a pas pu être installée (erreur).",
                                        .title = "Echec de la mise a jour",
                                        .kind = platform::MessageKind::Error};
    const Cas cas[] = {
        {"Return chooses the confirming button", question, true, Reponse::Entree, true},
        {"Escape refuses", avec_titre(question, "Question echap"), true, Reponse::Echap, false},
        {"closing the dialog refuses", avec_titre(question, "Question fermee"), true, Reponse::Fermeture, false},
        {"the cancelling button refuses", avec_titre(question, "Question plus tard"), true, Reponse::ClicAnnuler,
         false},
        {"on the UI thread, OK alone", echec, false, Reponse::Entree, true},
        {"an owner that does not exist",
         avec_titre(
             [&] {
                 auto d = question;
                 // A label that no window here has: the question must still be shown and answered,
                 // only without a parent.
                 d.owner = "absente";
                 return d;
             }(),
             "Sans proprietaire"),
         true, Reponse::Entree, true},
    };

    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        // Read the dialog from inside while it runs, and click when asked to.
        std::optional<Vu> vu;
        const bool cliquer = c.reponse == Reponse::ClicAnnuler;
        // Set on the UI thread by the timer and read by the user's thread, hence atomic.
        std::atomic<bool> lu{false};
        // A C callback takes a lambda only if it captures nothing, so the state travels through
        // the data pointer. It points at locals of this iteration, which the timer must not
        // outlive.
        struct Observation {
            std::optional<Vu> *vu;
            bool cliquer;
            std::atomic<bool> *lu;
        } observation{&vu, cliquer, &lu};
        g_timeout_add(
            50,
            [](gpointer donnees) -> gboolean {
                auto *o = static_cast<Observation *>(donnees);
                GtkDialog *d = dialogue_ouvert();
                // Not shown yet: look again 50 ms later.
                if (!d) return G_SOURCE_CONTINUE;
                if (!*o->vu) {
                    Vu v;
                    v.titre = gtk_window_get_title(GTK_WINDOW(d));
                    gchar *texte = nullptr;
                    // `g_object_get` hands over a newly allocated copy of the text, which has to
                    // be freed.
                    g_object_get(d, "text", &texte, "message-type", &v.type, nullptr);
                    v.texte = texte ? texte : "";
                    g_free(texte);
                    v.bouton_ok = libelle(d, GTK_RESPONSE_OK);
                    v.bouton_annuler = libelle(d, GTK_RESPONSE_CANCEL);
                    v.proprietaire = gtk_window_get_transient_for(GTK_WINDOW(d));
                    *o->vu = v;
                    // Only after `vu` is filled, as this is what lets `repondre` answer.
                    o->lu->store(true);
                }
                if (!o->cliquer) return G_SOURCE_REMOVE;
                // The click comes last because it answers the dialog, which may be gone
                // afterwards.
                gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL)));
                return G_SOURCE_REMOVE;
            },
            &observation);

        std::thread utilisateur;
        if (!cliquer) utilisateur = std::thread(repondre, m.affichage.nom(), c.dialogue.title, c.reponse, &lu);

        std::optional<bool> resultat;
        if (c.depuis_un_fil) {
            // Shared between this block and the detached thread, so that it lasts until the later
            // of the two is done with it.
            auto promesse = std::make_shared<std::promise<bool>>();
            auto futur = promesse->get_future();
            std::thread([&m, d = c.dialogue, promesse]() mutable {
                platform::App app = *m.app;
                promesse->set_value(m.dialogues->blocking_show(app, d));
            }).detach();
            // The dialog lives on this thread's main context, so the loop has to keep turning
            // here. Waiting on the future directly would block it; a wait of 0 s only polls.
            ASSERT_TRUE(t::run_until(
                *m.app, [&] { return futur.wait_for(0s) == std::future_status::ready; }, 30000));
            resultat = futur.get();
        } else {
            platform::App app = *m.app;
            // Nothing here turns the loop: the call itself must do so while it blocks, or the
            // timer would never read the dialog.
            resultat = m.dialogues->blocking_show(app, c.dialogue);
        }
        // Not joinable in the `ClicAnnuler` case, where no thread was started. Otherwise it must
        // end before `lu` goes out of scope.
        if (utilisateur.joinable()) utilisateur.join();
        // Takes away a timer still waiting for a dialog, which would go on using `observation`
        // after this iteration. Does nothing when the timer has already removed itself.
        g_source_remove_by_user_data(&observation);

        EXPECT_EQ(resultat, c.attendu);
        ASSERT_TRUE(vu.has_value());
        EXPECT_EQ(vu->titre, c.dialogue.title);
        EXPECT_EQ(vu->texte, c.dialogue.message);
        EXPECT_EQ(vu->type, c.dialogue.kind == platform::MessageKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO);
        // Without a label of the program's, the toolkit's own in the user's language.
        EXPECT_EQ(vu->bouton_ok, c.dialogue.ok_label.value_or(g_dgettext("gtk30", "_OK")));
        // Two empty optionals are equal, so a dialog asked without this label must have no such
        // button.
        EXPECT_EQ(vu->bouton_annuler, c.dialogue.cancel_label);
        // Both a missing owner and the unknown "absente" give null here.
        GtkWindow *attendu = c.dialogue.owner == std::optional<std::string>(label_principale)
                                 ? platform::gtk::gtk_window_of(*m.fenetre)
                                 : nullptr;
        EXPECT_EQ(vu->proprietaire, attendu);
        // The dialog is gone once answered.
        EXPECT_EQ(dialogue_ouvert(), nullptr);
    }
}

} // namespace
