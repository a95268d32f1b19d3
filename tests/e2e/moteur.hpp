#pragma once
// The real engine in this test process under its own Xvfb: the program's own
// set-up hook builds `principale`, and the test reads the page through scripts.

#include "outils.hpp"
#include "site_demo.hpp"

#include "default_handler.hpp"
#include "platform/opener.hpp"
#include "platform/testing.hpp"
#include "shell/configuration.hpp"
#include "shell/etats.hpp"
#include "shell/fenetre.hpp"
#include "shell/hooks.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace bramolet::essais {

struct Moteur {
    Affichage affichage;
    Dossier maison;
    std::filesystem::path ouvertures; // what the default handler received
    std::optional<platform::App> app;
    std::shared_ptr<platform::Window> fenetre;

    using Preparation = std::function<platform::Result<void>(platform::App &)>;
    // Changes the build's configuration record before the application is built.
    using Reglage = std::function<void(platform::ShellConfig &)>;
    // Variables set (or, nullopt, unset) over the test's environment.
    using Variables = std::map<std::string, std::optional<std::string>>;

    explicit Moteur(int largeur = 1920, int hauteur = 1080,
                    std::vector<std::shared_ptr<platform::Component>> composants = {},
                    Preparation preparation = shell::mise_en_place, bool gestionnaire = false, Reglage reglage = {},
                    const Variables &variables = {})
        : affichage(largeur, hauteur, gestionnaire) {
        appliquer_environnement(environnement(affichage.nom(), maison.chemin()));
        for (const auto &[nom, valeur] : variables)
            valeur ? setenv(nom.c_str(), valeur->c_str(), 1) : unsetenv(nom.c_str());
        ouvertures = maison.chemin() / "ouvertures.txt";
        support::install_recording_handler(maison.chemin() / "donnees", maison.chemin() / "config", ouvertures,
                                           {"XDG_CACHE_HOME"});
        platform::Builder builder;
        for (auto &c : composants)
            builder.component(c);
        builder.component(platform::make_system_opener());
        shell::gerer_etats(builder);
        builder.setup(preparation);
        platform::ShellConfig config = shell::configuration_shell();
        if (reglage) reglage(config);
        auto built = builder.build(std::move(config));
        if (!built) throw std::runtime_error(built.error().text);
        app = *built;
        if (auto ok = platform::test_hooks::run_setup(*app); !ok) throw std::runtime_error(ok.error().text);
        fenetre = app->window(shell::label_principale);
    }

    // Runs `corps` as an async function in the page; its result as JSON, or
    // {"erreur": …}.
    nlohmann::json eval(const std::string &corps, int delai_ms = 10000) {
        if (!fenetre) return nlohmann::json{{"erreur", "no window"}};
        auto r = platform::test_hooks::evaluate_json(*app, *fenetre, corps, delai_ms);
        if (!r) return nlohmann::json{{"erreur", r.error().text}};
        return nlohmann::json::parse(*r);
    }

    std::string adresse() { return eval("return location.href").get<std::string>(); }

    bool jusqua(const std::function<bool()> &condition, int delai_ms) {
        return platform::test_hooks::run_until(*app, condition, delai_ms);
    }

    bool charge(const std::string &adresse_attendue, int delai_ms = 15000) {
        return jusqua(
            [&] {
                return eval("return [location.href, document.readyState]") ==
                       nlohmann::json{adresse_attendue, "complete"};
            },
            delai_ms);
    }

    // A real click, through the X server, in the middle of the page's element
    // `id` (a frame of another origin included, which no script may click).
    void cliquer(const std::string &id) {
        const nlohmann::json r =
            eval("const r = document.getElementById(" + nlohmann::json(id).dump() +
                 ").getBoundingClientRect();"
                 "return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};");
        const auto fenetre_x = chercher_fenetre(affichage.nom(), "Bramolet", std::chrono::seconds(5));
        if (!fenetre_x || !r.contains("x")) throw std::runtime_error("nothing to click at #" + id);
        executer({"xdotool", "mousemove", "--window", std::to_string(*fenetre_x), std::to_string(r["x"].get<int>()),
                  std::to_string(r["y"].get<int>()), "click", "1"},
                 {{"DISPLAY", affichage.nom()}, {"PATH", std::getenv("PATH")}});
    }

    std::optional<int> sortie_demandee() { return platform::test_hooks::exit_requested(*app); }
    // What the default handler received, the markers aside.
    std::vector<std::string> ouvert() {
        auto lignes = support::journal_lines(ouvertures);
        std::erase_if(lignes, [](const std::string &l) { return l.starts_with(prefixe_marqueur); });
        return lignes;
    }
    // The cache variable as the default handler received it with `adresse`:
    // "XDG_CACHE_HOME=…" or "XDG_CACHE_HOME unset"; empty when not yet started.
    std::string variable_recue(const std::string &adresse) {
        for (const auto &ligne : support::journal_lines(support::environment_journal(ouvertures)))
            if (ligne.starts_with(adresse + " ")) return ligne.substr(adresse.size() + 1);
        return {};
    }

    // A positive sign that what the page asked for before has been decided:
    // the page asks for a foreign address in a new window, which the program
    // hands to the default handler after every navigation asked before it.
    // True once the handler has received it.
    bool marqueur(int delai_ms = 20000) {
        const std::string adresse = std::string(prefixe_marqueur) + std::to_string(++marqueurs_);
        (void)eval("window.open(" + nlohmann::json(adresse).dump() + ")");
        return jusqua(
            [&] {
                const auto lignes = support::journal_lines(ouvertures);
                return std::ranges::find(lignes, adresse) != lignes.end();
            },
            delai_ms);
    }

private:
    static constexpr std::string_view prefixe_marqueur = "https://example.org/marqueur-";
    int marqueurs_ = 0;
};

} // namespace bramolet::essais
