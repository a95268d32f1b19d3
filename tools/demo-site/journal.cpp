/*
 * Keeps the site's shared state in memory and lets waiting threads be woken at shutdown. Requests
 * and reports are stored as JSON values in arrival order under one mutex, and readers get copies,
 * so they can use them without holding the lock. The stop signal has its own mutex and condition
 * variable.
 */
#include "journal.hpp"

#include <array>
#include <utility>

namespace demo {
namespace {

constexpr std::array noms_modes{
    std::pair{ModeSante::up, std::string_view{"up"}},
    std::pair{ModeSante::maintenance, std::string_view{"maintenance"}},
    std::pair{ModeSante::sans_entete, std::string_view{"sans-entete"}},
    std::pair{ModeSante::muet, std::string_view{"muet"}},
    std::pair{ModeSante::lent, std::string_view{"lent"}},
};

// Keeps an absent header (null) distinct from one sent empty ("").
nlohmann::json texte_ou_nul(const std::optional<std::string> &valeur) {
    return valeur ? nlohmann::json(*valeur) : nlohmann::json(nullptr);
}

std::int64_t ms_depuis_epoque() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::optional<ModeSante> lire_mode_sante(std::string_view texte) {
    for (const auto &[mode, nom] : noms_modes) {
        if (nom == texte) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view nom_mode_sante(ModeSante mode) {
    for (const auto &[candidat, nom] : noms_modes) {
        if (candidat == mode) {
            return nom;
        }
    }
    return "?";
}

Journal::Journal() : debut_(std::chrono::steady_clock::now()) {}

void Journal::noter(Requete requete) {
    using namespace std::chrono;
    // Elapsed time comes from the steady clock, so a change of the system time cannot bend it.
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - debut_).count();
    nlohmann::json ligne = {
        {"ms", ms},
        {"epoque_ms", ms_depuis_epoque()},
        {"methode", std::move(requete.methode)},
        {"chemin", std::move(requete.chemin)},
        {"query", std::move(requete.query)},
        {"origin", texte_ou_nul(requete.origin)},
        {"sec_fetch_mode", texte_ou_nul(requete.sec_fetch_mode)},
        {"sec_fetch_dest", texte_ou_nul(requete.sec_fetch_dest)},
        {"user_agent", texte_ou_nul(requete.user_agent)},
        {"port", requete.port},
    };
    const std::lock_guard garde(verrou_);
    // Numbered under the same lock as the append, so the indexes follow the order of the list even
    // when threads took their times in another order.
    ligne["index"] = prochain_index_++;
    requetes_.push_back(std::move(ligne));
}

nlohmann::json Journal::requetes() const {
    const std::lock_guard garde(verrou_);
    return nlohmann::json(requetes_);
}

void Journal::ajouter_rapport(const std::string &corps) {
    // With exceptions off, a body that is not JSON yields a discarded value and is kept as a plain
    // string: {"a":1} becomes an object, abc the string "abc".
    auto valeur = nlohmann::json::parse(corps, nullptr, false);
    if (valeur.is_discarded()) {
        valeur = corps;
    }
    const std::lock_guard garde(verrou_);
    rapports_.push_back(std::move(valeur));
}

nlohmann::json Journal::rapports() const {
    const std::lock_guard garde(verrou_);
    return nlohmann::json(rapports_);
}

std::string Journal::accueil() const {
    const std::lock_guard garde(verrou_);
    return accueil_;
}

void Journal::changer_accueil(std::string chemin) {
    const std::lock_guard garde(verrou_);
    accueil_ = std::move(chemin);
}

void Journal::vider() {
    const std::lock_guard garde(verrou_);
    requetes_.clear();
    rapports_.clear();
}

bool Arret::attendre(std::chrono::milliseconds delai) {
    std::unique_lock garde(verrou_);
    // The predicate ignores spurious wake-ups and returns true at once if the stop came first; a
    // zero delay just polls the flag.
    return signal_.wait_for(garde, delai, [this] { return arrete_; });
}

void Arret::declencher() {
    {
        const std::lock_guard garde(verrou_);
        // Set under the lock, so a waiter cannot miss the notification between testing the flag
        // and going to sleep. It is never reset.
        arrete_ = true;
    }
    signal_.notify_all();
}

} // namespace demo
