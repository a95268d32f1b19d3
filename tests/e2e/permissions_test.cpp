// The site's requests for permissions with the real engine, in this process
// under Xvfb: the site's own top document gets the French question and the
// user's answer, once; a frame of another origin inside it is refused
// without a question.

#include "moteur.hpp"
#include "site_demo.hpp"

#include "platform/dialogs.hpp"
#include "shell/permissions_site.hpp"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

using namespace bramolet;
using namespace bramolet::essais;
using nlohmann::json;

namespace {

const std::string page = "https://localhost:8443/test/permissions";

// A user in front of the screen: reads every dialog the program shows (from
// inside the loop that runs it) and answers it with the keys planned, in
// order; a dialog that nobody planned is refused with Escape.
class Utilisateur {
public:
    struct Vu {
        std::string titre, texte, oui, non;
    };

    explicit Utilisateur(std::string affichage) : affichage_(std::move(affichage)) {
        // Below the engine's own work: a loop kept busy by the test's polls
        // would otherwise never run it.
        source_ = g_timeout_add_full(G_PRIORITY_LOW, 100, &Utilisateur::regarder, this, nullptr);
    }
    ~Utilisateur() {
        g_source_remove(source_);
        for (auto &t : mains_)
            t.join();
    }
    void prevoir(const std::string &touche) { prevues_.push_back(touche); }
    const std::vector<Vu> &vus() const { return vus_; }

private:
    static std::string libelle(GtkDialog *d, int reponse) {
        GtkWidget *bouton = gtk_dialog_get_widget_for_response(d, reponse);
        const char *texte = bouton ? gtk_button_get_label(GTK_BUTTON(bouton)) : nullptr;
        return texte ? texte : "";
    }
    static GtkDialog *dialogue_ouvert() {
        GList *fenetres = gtk_window_list_toplevels();
        GtkDialog *trouve = nullptr;
        for (GList *f = fenetres; f; f = f->next)
            if (GTK_IS_MESSAGE_DIALOG(f->data) && gtk_widget_get_mapped(GTK_WIDGET(f->data)))
                trouve = GTK_DIALOG(f->data);
        g_list_free(fenetres);
        return trouve;
    }
    static gboolean regarder(gpointer donnees) {
        auto *soi = static_cast<Utilisateur *>(donnees);
        GtkDialog *d = dialogue_ouvert();
        if (!d) {
            soi->en_cours_ = nullptr;
            return G_SOURCE_CONTINUE;
        }
        if (d == soi->en_cours_) return G_SOURCE_CONTINUE;
        soi->en_cours_ = d;
        Vu vu;
        vu.titre = gtk_window_get_title(GTK_WINDOW(d));
        gchar *texte = nullptr;
        g_object_get(d, "text", &texte, nullptr);
        vu.texte = texte ? texte : "";
        g_free(texte);
        vu.oui = libelle(d, GTK_RESPONSE_OK);
        vu.non = libelle(d, GTK_RESPONSE_CANCEL);
        soi->vus_.push_back(vu);
        std::string touche = "Escape";
        if (!soi->prevues_.empty()) {
            touche = soi->prevues_.front();
            soi->prevues_.pop_front();
        }
        const auto fenetre = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(d))));
        // The keys go through the X server, from outside the loop that waits
        // for them; the screen as the user sees it is kept in the build tree.
        const std::string capture =
            std::string(BRAMOLET_CAPTURES) + "/permission-" + std::to_string(soi->vus_.size()) + ".png";
        soi->mains_.emplace_back([affichage = soi->affichage_, fenetre, touche, capture] {
            const std::map<std::string, std::string> env{{"DISPLAY", affichage}, {"PATH", std::getenv("PATH")}};
            executer({"xdotool", "windowfocus", "--sync", fenetre}, env);
            executer({"import", "-window", "root", "PNG:" + capture}, env);
            executer({"xdotool", "windowfocus", "--sync", fenetre, "key", touche}, env);
        });
        return G_SOURCE_CONTINUE;
    }

    std::string affichage_;
    guint source_ = 0;
    GtkDialog *en_cours_ = nullptr;
    std::deque<std::string> prevues_;
    std::vector<Vu> vus_;
    std::vector<std::thread> mains_;
};

// What the engine handed to the program (permission requests, by type) and
// to the desktop (the notifications it shows, by title), seen before any
// handler runs.
struct Emissions {
    std::map<std::string, int> par_type;
    std::vector<std::string> notifications;
    std::vector<std::pair<guint, gulong>> crochets;

    Emissions() {
        g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        ecouter("permission-request",
                [](Emissions &e, GObject *requete) { ++e.par_type[G_OBJECT_TYPE_NAME(requete)]; });
        ecouter("show-notification", [](Emissions &e, GObject *notification) {
            e.notifications.emplace_back(webkit_notification_get_title(WEBKIT_NOTIFICATION(notification)));
        });
    }
    ~Emissions() {
        for (auto [signal, crochet] : crochets)
            g_signal_remove_emission_hook(signal, crochet);
    }
    int total() const {
        int n = 0;
        for (const auto &[type, compte] : par_type)
            n += compte;
        return n;
    }

private:
    using Noter = void (*)(Emissions &, GObject *);
    struct Ecoute {
        Emissions *soi;
        Noter noter;
    };
    std::vector<std::unique_ptr<Ecoute>> ecoutes_;
    void ecouter(const char *nom, Noter noter) {
        const guint signal = g_signal_lookup(nom, WEBKIT_TYPE_WEB_VIEW);
        ecoutes_.push_back(std::make_unique<Ecoute>(Ecoute{this, noter}));
        const gulong crochet = g_signal_add_emission_hook(
            signal, 0,
            [](GSignalInvocationHint *, guint n, const GValue *valeurs, gpointer donnees) -> gboolean {
                auto *ecoute = static_cast<Ecoute *>(donnees);
                if (n > 1) ecoute->noter(*ecoute->soi, G_OBJECT(g_value_get_object(&valeurs[1])));
                return TRUE;
            },
            ecoutes_.back().get(), nullptr);
        crochets.emplace_back(signal, crochet);
    }
};

struct Banc {
    SiteDemo demo{"up"};
    Moteur m{1920, 1080, {platform::make_system_dialogs()}};
    Emissions emissions;
    Utilisateur utilisateur{m.affichage.nom()};

    Banc() {
        platform::test_hooks::trust_test_certificate_for(*m.app, "127.0.0.1");
        if (!m.charge("https://localhost:8443/", 20000)) throw std::runtime_error("the site did not open");
        ouvrir();
    }
    void ouvrir() {
        demo.vider();
        (void)m.eval("location.href = " + json(page).dump());
        if (!m.charge(page)) throw std::runtime_error("the page did not open");
        // The frame of another origin has loaded too.
        const auto cadre_charge = [](const json &r) {
            return r.value("cadre", false) && r.value("etape", "") == "charge";
        };
        if (!m.jusqua([&] { return rapport(cadre_charge).has_value(); }, 10000))
            throw std::runtime_error("the frame did not load");
    }
    template <class F> std::optional<json> rapport(F condition) {
        for (auto &r : demo.rapports())
            if (r.is_object() && r.value("page", "") == "permissions" && condition(r)) return r;
        return std::nullopt;
    }
    // The page's report of the answer to request `numero`, waited for.
    std::optional<json> reponse(int numero) {
        std::optional<json> trouve;
        (void)m.jusqua(
            [&] {
                trouve = rapport([&](const json &r) { return r.value("numero", 0) == numero; });
                return trouve.has_value();
            },
            40000);
        return trouve;
    }
    void demander(const std::string &genre, int numero) {
        (void)m.eval("demander(" + json(genre).dump() + ", " + std::to_string(numero) + "); return true");
    }
    void demander_au_cadre(const std::string &genre, int numero) {
        (void)m.eval("demanderAuCadre(" + json(genre).dump() + ", " + std::to_string(numero) + "); return true");
    }
    std::filesystem::path fichier() const { return m.app->paths().data_dir / shell::fichier_permissions; }
};

json lire(const std::filesystem::path &chemin) {
    std::ifstream f(chemin);
    return json::parse(f, nullptr, false);
}

TEST(PermissionsDuSite, TheSiteAsksOnceAndAFrameOfAnotherOriginIsRefusedWithoutAQuestion) {
    Banc b;

    // The frame asks first: refused, and nobody was asked.
    b.demander_au_cadre("notifications", 1);
    b.demander_au_cadre("position", 2);
    const auto cadre_notifications = b.reponse(1);
    const auto cadre_position = b.reponse(2);
    ASSERT_TRUE(cadre_notifications && cadre_position);
    EXPECT_TRUE(cadre_notifications->value("cadre", false));
    EXPECT_EQ(cadre_notifications->value("resultat", ""), "denied") << cadre_notifications->dump();
    EXPECT_NE(cadre_notifications->value("notification", ""), "granted");
    EXPECT_EQ(cadre_position->value("resultat", ""), "refusee") << cadre_position->dump();
    const int du_cadre = b.emissions.total();

    // The site's own page: the question, the user allows, the page is told.
    b.utilisateur.prevoir("Return");
    b.demander("notifications", 3);
    const auto notifications = b.reponse(3);
    ASSERT_TRUE(notifications);
    EXPECT_FALSE(notifications->value("cadre", true));
    EXPECT_EQ(notifications->value("resultat", ""), "granted");
    EXPECT_EQ(notifications->value("notification", ""), "granted");
    ASSERT_EQ(b.utilisateur.vus().size(), 1u) << "the frame's requests were asked of the user";
    const auto &vu = b.utilisateur.vus()[0];
    EXPECT_EQ(vu.titre, "Bramolet");
    EXPECT_TRUE(vu.texte.starts_with("Le site localhost:8443 demande à vous envoyer des notifications.")) << vu.texte;
    EXPECT_EQ(vu.oui, "Autoriser");
    EXPECT_EQ(vu.non, "Refuser");

    // Allowed, the site's notifications go to the desktop under the program's name.
    (void)b.m.eval("new Notification('Rendez-vous', { body: 'Dans dix minutes' }); return true");
    EXPECT_TRUE(b.m.jusqua([&] { return !b.emissions.notifications.empty(); }, 10000));
    EXPECT_EQ(b.emissions.notifications, std::vector<std::string>{"Rendez-vous"});
    EXPECT_STREQ(g_get_application_name(), "Bramolet");

    // Another kind: the user refuses.
    b.utilisateur.prevoir("Escape");
    b.demander("position", 4);
    const auto position = b.reponse(4);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->value("resultat", ""), "refusee");
    ASSERT_EQ(b.utilisateur.vus().size(), 2u);
    EXPECT_TRUE(b.utilisateur.vus()[1].texte.starts_with("Le site localhost:8443 demande à connaître votre position."));

    // Remembered in the data folder.
    EXPECT_EQ(lire(b.fichier()),
              json::parse(R"({"https://localhost:8443": {"notifications": true, "position": false}})"));

    // A new document asks again: the engine hands the request over, and the
    // program answers it from what it remembers, without a question.
    b.ouvrir();
    const int avant = b.emissions.total();
    b.demander("position", 5);
    const auto encore = b.reponse(5);
    ASSERT_TRUE(encore);
    EXPECT_EQ(encore->value("resultat", ""), "refusee");
    EXPECT_GT(b.emissions.total(), avant);
    b.demander("notifications", 6);
    const auto notifications_encore = b.reponse(6);
    ASSERT_TRUE(notifications_encore);
    EXPECT_EQ(notifications_encore->value("resultat", ""), "granted");
    EXPECT_EQ(b.utilisateur.vus().size(), 2u);

    // What the engine handed over, for the record: none of the frame's requests.
    std::string types;
    for (const auto &[type, n] : b.emissions.par_type)
        types += type + "=" + std::to_string(n) + " ";
    RecordProperty("requetes_du_cadre_remises", du_cadre);
    RecordProperty("requetes_remises", types);
}

// An earlier run's answer: the site's pages know it before they ask.
class ReponseGardee : public testing::TestWithParam<bool> {};

TEST_P(ReponseGardee, ALaterRunsPagesKnowItBeforeTheyAsk) {
    const bool oui = GetParam();
    Dossier donnees;
    const auto fichier = donnees.chemin() / "localhost.windows" / shell::fichier_permissions;
    std::filesystem::create_directories(fichier.parent_path());
    std::ofstream(fichier) << json{{"https://localhost:8443", {{"notifications", oui}}}}.dump();
    SiteDemo demo{"up"};
    Moteur m{1920,
             1080,
             {platform::make_system_dialogs()},
             shell::mise_en_place,
             false,
             {},
             {{"XDG_DATA_HOME", donnees.chemin().string()}}};
    ASSERT_EQ(m.app->paths().data_dir / shell::fichier_permissions, fichier);
    Emissions emissions;
    ASSERT_TRUE(m.charge("https://localhost:8443/", 20000));
    (void)m.eval("location.href = " + json(page).dump());
    ASSERT_TRUE(m.charge(page));
    // The engine keeps a refusal to itself: the page reads "default" then.
    EXPECT_EQ(m.eval("return Notification.permission"), oui ? "granted" : "default");
    EXPECT_EQ(emissions.total(), 0);
    // Asked anyway, the page gets the same answer without a question.
    Utilisateur utilisateur{m.affichage.nom()};
    EXPECT_EQ(m.eval("return await Notification.requestPermission()"), oui ? "granted" : "denied");
    EXPECT_TRUE(utilisateur.vus().empty());
}

INSTANTIATE_TEST_SUITE_P(PermissionsDuSite, ReponseGardee, testing::Values(true, false),
                         [](const auto &info) { return info.param ? "autorisees" : "refusees"; });

} // namespace
